/*
 * Runs fixture models through ModelSession and checks the scores, the copied output values and the
 * error texts. The echo models give back the first values of their input, so a tensor that starts
 * with a rating distribution makes that distribution the model's output, and the expected mean is
 * known. The parameterised suites go through runModel, which opens a new session for each call;
 * tests that need several runs on one session, or the error of opening one, call ModelSession
 * directly.
 */
#include "model/model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ort_test_support.h"
#include "support/rating_distributions.h"

namespace photo_scorer {

namespace {

using testing::StartsWith;

// Takes the vector by value because run wants a span of mutable floats, while callers pass
// temporaries. Failures to open and failures to run come back through the same Result.
Result<float> runModel(const std::string& name, std::vector<float> input) {
  Result<ModelSession> session = ModelSession::open(sharedRuntime(), modelPath(name));
  if (!session) return std::unexpected(session.error());
  return session->run(input);
}

// `output` is a pointer that is kept until the tests run, so the distribution it points to must
// live that long.
struct ModelRun {
  const char* model;
  const RatingDistribution* output;
};

// Every distribution through each echo model that gives back at least as many of
// the tensor's first values as the distribution holds: the zeros after them add
// nothing to the mean.
std::vector<ModelRun> modelRuns() {
  std::vector<ModelRun> runs;
  for (const RatingDistribution& distribution : ratingDistributions()) {
    runs.push_back({"first10", &distribution});
    runs.push_back({"first10_flat", &distribution});
    // With three values given back, a longer distribution would lose its tail: of five values,
    // those for the ratings 4 and 5 would be missing from the mean.
    if (distribution.values.size() <= 3) runs.push_back({"first3", &distribution});
  }
  return runs;
}

class ModelScoreTest : public testing::TestWithParam<ModelRun> {};

TEST_P(ModelScoreTest, ScoresTheOutputAsTheMeanRating) {
  Result<float> score = runModel(GetParam().model, tensorStartingWith(GetParam().output->values));
  ASSERT_TRUE(score) << score.error().message();
  // Compared exactly, without a tolerance, because meanScore has to give the same bits everywhere.
  EXPECT_EQ(*score, GetParam().output->mean);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ModelScoreTest, testing::ValuesIn(modelRuns()),
                         [](const testing::TestParamInfo<ModelRun>& info) {
                           // The model is part of the name because each distribution runs through
                           // two or three models, and GoogleTest needs the names within a suite to
                           // be unique.
                           return std::string(info.param.output->name) + "_" + info.param.model;
                         });

// The element count is the product of the dimensions, so shapes such as [1,10] and [10] both give
// ten values and the same mean.
TEST(ModelSession, OutputShapeMattersOnlyThroughItsCount) {
  std::vector<float> head = {0.01f, 0.02f, 0.03f, 0.05f, 0.09f, 0.2f, 0.3f, 0.15f, 0.1f, 0.05f};
  Result<float> batched = runModel("first10", tensorStartingWith(head));
  Result<float> flat = runModel("first10_flat", tensorStartingWith(head));
  ASSERT_TRUE(batched && flat);
  EXPECT_EQ(*batched, *flat);
}

TEST(ModelSession, OutputValuesAreWhatRunAverages) {
  std::vector<float> head = {0.01f, 0.02f, 0.03f, 0.05f, 0.09f, 0.2f, 0.3f, 0.15f, 0.1f, 0.05f};
  Result<ModelSession> session = ModelSession::open(sharedRuntime(), modelPath("first10"));
  ASSERT_TRUE(session);
  std::vector<float> input = tensorStartingWith(head);
  Result<std::vector<float>> values = session->outputValues(input);
  ASSERT_TRUE(values) << values.error().message();
  EXPECT_EQ(*values, head);
  // A Result is compared with a plain float here, so a failed run counts as unequal.
  EXPECT_EQ(session->run(input), meanScore(*values));
  // A run that fails, fails the same way for both.
  std::vector<float> shortInput(5);
  // Five values are fewer than the 150528 needed, so both calls stop at the size check in runOnce,
  // before the model runs.
  Result<std::vector<float>> failed = session->outputValues(shortInput);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), session->run(shortInput).error().message());
}

struct JobErrorCase {
  const char* name;
  const char* model;
  std::size_t inputSize;
  std::string message;
};

class ModelJobErrorTest : public testing::TestWithParam<JobErrorCase> {};

TEST_P(ModelJobErrorTest, FailsTheJobWithItsText) {
  const JobErrorCase& c = GetParam();
  // The value 0.1 plays no part in the outcome: the cases fail on the input's size or on the
  // output's shape or type, before a mean is taken.
  std::vector<float> input(c.inputSize, 0.1f);
  Result<float> score = runModel(c.model, input);
  ASSERT_FALSE(score);
  EXPECT_EQ(score.error().message(), c.message);
}

// 150528 is 3 * 224 * 224, a full tensor, so the first three cases run the model and fail on its
// output. The last has 5 values and fails before the run. In the texts, 11 and 1 are ONNX
// Runtime's numbers for double and float.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ModelJobErrorTest,
    testing::Values(
        JobErrorCase{"empty_output", "empty_output", 150528,
                     "Error creating tensor from ort: Invalid tensor shape: "
                     "Dimension 1 of the shape has invalid value 0"},
        JobErrorCase{"scalar_output", "scalar_output", 150528,
                     "Error creating tensor from ort: Invalid tensor shape: "
                     "The shape has no dimensions"},
        JobErrorCase{
            "double_output", "double_output", 150528,
            "Error creating tensor from ort: The output's element type is 11, not float (1)"},
        JobErrorCase{"short_input", "first10", 5,
                     "The tensor's shape ([1 3 224 224]) requires 150528 elements, "
                     "but only 5 were provided"}),
    [](const testing::TestParamInfo<JobErrorCase>& info) { return info.param.name; });

// Walks down the layers made by shapeError: the score's error is the outer one, its cause is the
// "Invalid tensor shape" layer, and the cause of that is the text from elementCount.
TEST(ModelSession, ShapeErrorNestsItsCauses) {
  Result<float> score = runModel("empty_output", std::vector<float>(150528, 0.1f));
  ASSERT_FALSE(score);
  const Error* shape = score.error().cause();
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->cause(), nullptr);
  EXPECT_EQ(shape->cause()->message(), "Dimension 1 of the shape has invalid value 0");
}

// The three paths fail at successive steps: the missing file in readModelFile, the empty one at
// the check for bytes in fromBytes, and the last one when ONNX Runtime is given its contents.
TEST(ModelSession, OpenFailuresNameTheModel) {
  std::string missing = modelPath("does_not_exist");
  std::string empty = modelPath("empty");
  std::string garbage = modelPath("not_a_model");
  struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "Error reading " + missing + ": No such file or directory"},
      {empty, "Error creating dynamic session from " + empty +
                  ": Error creating C session: Missing ONNX data"},
  };
  for (const auto& c : cases) {
    Result<ModelSession> session = ModelSession::open(sharedRuntime(), c.path);
    ASSERT_FALSE(session) << c.path;
    EXPECT_EQ(session.error().message(), c.message);
  }

  Result<ModelSession> session = ModelSession::open(sharedRuntime(), garbage);
  ASSERT_FALSE(session);
  // What follows the prefix is ONNX Runtime's own text, so the test fixes only the prefix and asks
  // that something comes after it.
  std::string prefix =
      "Error creating dynamic session from " + garbage + ": Error creating C session: ";
  EXPECT_THAT(session.error().message(), StartsWith(prefix));
  EXPECT_GT(session.error().message().size(), prefix.size());
}

}  // namespace

}  // namespace photo_scorer
