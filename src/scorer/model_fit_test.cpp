// The fit check on the test models: what it finds and the problems it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scorer/scorer.h"
#include "support/ort_test_support.h"

namespace photo_scorer {

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::StartsWith;

// Start of the problem reported when the output values fail the probability check; the tests
// append the detail, such as "they sum to 0.5, not 1".
constexpr char kNotProbabilities[] =
    "the built-in picture's \"predictions\" are not probabilities: ";
// Reported in addition to the sum problem, not instead of it: ten_ones, summing to 10, gets both,
// while half_sum, summing to 0.5, gets only the first.
constexpr char kScoreOutOfRange[] =
    "the score is not between 1 and 10: \"predictions\" does not hold probabilities (is the "
    "final softmax missing?)";

struct FitCase {
  // Passed to modelPath and also used as the test's name suffix, so each must be unique and hold
  // only letters, digits and underscores, as googletest requires.
  const char* model;
  bool loaded;
  // The problems, each matched exactly; empty when the model fits.
  std::vector<std::string> problems;
  // Independent of whether the model fits: half_sum is scored despite its problem, but a misnamed
  // input or an output of the wrong type or shape leaves no score.
  bool pictureScored;
};

class ModelFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(ModelFitTest, NamesEachProblem) {
  const FitCase& c = GetParam();
  LoadedModel loaded = loadModel(sharedRuntime(), modelPath(c.model));
  const ModelDescription& model = loaded.description;
  EXPECT_EQ(model.path, modelPath(c.model));
  EXPECT_EQ(model.loaded, c.loaded);
  // The description's flag and the session itself must agree.
  EXPECT_EQ(loaded.session.has_value(), c.loaded);
  // Compares count, order and full text, so an empty list also proves that nothing was reported.
  EXPECT_THAT(model.problems, ElementsAreArray(c.problems));
  EXPECT_EQ(model.fits(), c.problems.empty());
  EXPECT_EQ(model.pictureScore.has_value(), c.pictureScored);
  EXPECT_EQ(model.sha256Prefix.size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelFitTest,
    testing::Values(
        FitCase{"softmax10", true, {}, true},
        FitCase{
            "half_sum", true, {std::string(kNotProbabilities) + "they sum to 0.5, not 1"}, true},
        FitCase{"ten_ones",
                true,
                {std::string(kNotProbabilities) + "they sum to 10, not 1", kScoreOutOfRange},
                true},
        FitCase{"misnamed_input", true, {"it has no input named \"input\""}, false},
        FitCase{"double_output",
                true,
                {"its output \"predictions\" is double [1,10], not float [1,N]: the "
                 "probabilities of the ratings 1 to N"},
                false},
        FitCase{"scalar_output",
                true,
                {"its output \"predictions\" is float [], not float [1,N]: the probabilities "
                 "of the ratings 1 to N"},
                false}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.model); });

TEST(ModelFit, NegativeValuesAreNamedWithTheirRating) {
  // first10 gives back the picture's first normalised values, all of sky darker than
  // the mean: below 0.
  LoadedModel loaded = loadModel(sharedRuntime(), modelPath("first10"));
  const ModelDescription& model = loaded.description;
  // Must be an ASSERT: the lines below index both problems, which would be out of bounds on a
  // shorter list.
  ASSERT_EQ(model.problems.size(), 2u);
  // The pattern ends in the minus sign, so any negative value matches whatever its digits.
  EXPECT_THAT(model.problems[0], StartsWith(std::string(kNotProbabilities) + "rating 1 has -"));
  EXPECT_THAT(model.problems[0], HasSubstr(", and they sum to -"));
  EXPECT_THAT(model.problems[1], StartsWith("the score is not between 1 and 10: "));
}

// Covers two failures: a file that is read but yields no session, and one that cannot be read at
// all.
TEST(ModelFit, AFileThatDoesNotLoadHasOneProblemAndNoTensors) {
  LoadedModel notModel = loadModel(sharedRuntime(), modelPath("not_a_model"));
  // Stops here if a session exists, because error() may only be called on a result without a
  // value.
  ASSERT_FALSE(notModel.session);
  EXPECT_THAT(notModel.description.problems, ElementsAre(notModel.session.error().message()));
  EXPECT_THAT(notModel.description.problems[0], StartsWith("Error creating dynamic session from"));
  EXPECT_EQ(notModel.description.sha256Prefix.size(), 16u);
  EXPECT_EQ(notModel.description.input(), nullptr);
  EXPECT_EQ(notModel.description.ratings, 0);

  LoadedModel missing = loadModel(sharedRuntime(), modelPath("does_not_exist"));
  ASSERT_FALSE(missing.session);
  EXPECT_THAT(missing.description.problems,
              ElementsAre(StartsWith("Error reading " + modelPath("does_not_exist") + ": ")));
  // No bytes were read, so there is nothing to hash; not_a_model, which was read, still gets its
  // 16 characters.
  EXPECT_EQ(missing.description.sha256Prefix, "");
}

TEST(ModelFit, LogLineNamesWhatWasFound) {
  // Filled in by hand, so the wording is checked without a model file or the runtime.
  ModelDescription model;
  model.path = "m.onnx";
  model.sha256Prefix = "0123456789abcdef";
  model.loaded = true;
  // The signature does have an input, but under another name, so the line must still say no input
  // "input".
  model.signature.inputs = {{"image", "float", true, {-1, 3, 224, 224}}};
  model.signature.outputs = {{"predictions", "float", true, {1, 10}}};
  model.ratings = 10;
  model.problems = {"it has no input named \"input\"", "second"};
  EXPECT_EQ(modelLogLine(model),
            "model m.onnx (sha256 0123456789abcdef): no input \"input\", output \"predictions\" "
            "float [1,10], 10 ratings, does not fit: it has no input named \"input\"; second");
  // Name and problems are separate fields, so renaming the input does not clear its problem; both
  // must change before the line can end in "fits".
  model.signature.inputs[0].name = "input";
  model.problems.clear();
  EXPECT_EQ(modelLogLine(model),
            "model m.onnx (sha256 0123456789abcdef): input \"input\" float [-1,3,224,224], "
            "output \"predictions\" float [1,10], 10 ratings, fits");
}

}  // namespace

}  // namespace photo_scorer
