/*
 * Runs the whole Scorer on a real ONNX Runtime library, from JPEG bytes to score. Expected scores
 * come from calling preprocessImage and a ModelSession directly, without the pool, queue or
 * worker, so a difference points at the plumbing between them. The failure tests check which stage
 * reports an error: the runtime's start, the decoder or the opening of the model.
 */
#include "scorer/scorer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include "common/common.h"
#include "model/model.h"
#include "support/ort_test_support.h"

namespace photo_scorer {

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readJpeg(const std::string& name) {
  std::ifstream file(std::string(REFERENCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Scorer, ScoresAPhotoAsTheModelRatesItsTensor) {
  std::vector<std::uint8_t> jpeg = readJpeg("rgb_600x400.jpg");
  ASSERT_FALSE(jpeg.empty());
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  ASSERT_TRUE(tensor);
  Result<ModelSession> session = ModelSession::open(sharedRuntime(), modelPath("first10"));
  ASSERT_TRUE(session);
  Result<float> expected = session->run(*tensor);
  ASSERT_TRUE(expected);

  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("first10"));
  ASSERT_TRUE(scorer) << scorer.error().message();
  Result<float> score = (*scorer)->Score(jpeg);
  ASSERT_TRUE(score) << score.error().message();
  // Compared without a tolerance: both paths feed the same tensor to the same model.
  EXPECT_EQ(*score, *expected);
  // first10's raw values are no distribution: the model does not fit, and is used
  // all the same.
  EXPECT_TRUE((*scorer)->model().loaded);
  EXPECT_FALSE((*scorer)->model().fits());
  (*scorer)->Close();
}

TEST(Scorer, CallersAtOnceEachGetTheScoreOfTheirOwnPhoto) {
  const char* photos[] = {"rgb_600x400.jpg", "gray_333x517.jpg", "ycc422_225x223.jpg"};
  Result<ModelSession> session = ModelSession::open(sharedRuntime(), modelPath("first10"));
  ASSERT_TRUE(session);
  std::vector<std::vector<std::uint8_t>> jpegs;
  std::vector<float> expected;
  for (const char* photo : photos) {
    jpegs.push_back(readJpeg(photo));
    Result<std::vector<float>> tensor = preprocessImage(jpegs.back());
    ASSERT_TRUE(tensor);
    expected.push_back(*session->run(*tensor));
  }
  // With equal scores, a reply handed to the wrong caller would go unnoticed.
  ASSERT_NE(expected[0], expected[1]);

  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("first10"));
  ASSERT_TRUE(scorer);
  std::vector<std::future<std::vector<Result<float>>>> callers;
  // Six callers share three photos, so callers 1 and 4 both send photo 1. Each has one job under
  // way at a time, which can still put more jobs in flight than the queue's capacity of 4.
  for (std::size_t caller = 0; caller < 6; ++caller) {
    callers.push_back(std::async(std::launch::async, [&, caller] {
      std::vector<Result<float>> scores;
      for (int round = 0; round < 5; ++round) {
        scores.push_back((*scorer)->Score(jpegs[caller % jpegs.size()]));
      }
      return scores;
    }));
  }
  // Scores are checked on the test's own thread, because ASSERT_TRUE returns void and cannot stand
  // in a lambda that returns a vector.
  for (std::size_t caller = 0; caller < callers.size(); ++caller) {
    for (const Result<float>& score : callers[caller].get()) {
      ASSERT_TRUE(score) << score.error().message();
      EXPECT_EQ(*score, expected[caller % jpegs.size()]);
    }
  }
  (*scorer)->Close();
}

TEST(Scorer, UndecodablePhotoFailsBeforeTheQueue) {
  // With no session behind the queue, a job that reached it would get the
  // unavailable error instead of the decoder's.
  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("empty"));
  ASSERT_TRUE(scorer);
  std::vector<std::uint8_t> notJpeg = {'n', 'o', 't'};
  Result<float> score = (*scorer)->Score(notJpeg);
  ASSERT_FALSE(score);
  EXPECT_EQ(score.error().message(), preprocessImage(notJpeg).error().message());
}

TEST(Scorer, ModelThatCannotOpenFailsEveryScore) {
  // Capturing starts before NewScorer, as the worker may log its failure at any moment after that.
  testing::internal::CaptureStderr();
  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("does_not_exist"));
  ASSERT_TRUE(scorer);
  std::vector<std::uint8_t> jpeg = readJpeg("rgb_600x400.jpg");
  // The first job may be queued before the worker gives up and then be answered while the queue is
  // drained; later ones are refused on sending. Both ways give the same text.
  for (int i = 0; i < 3; ++i) {
    Result<float> score = (*scorer)->Score(jpeg);
    ASSERT_FALSE(score);
    EXPECT_EQ(score.error().message(), kScorerUnavailable);
  }
  (*scorer)->Close();
  EXPECT_FALSE((*scorer)->model().loaded);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "scorer: session init failed: Error reading " + modelPath("does_not_exist")),
            std::string::npos);
}

// The runtime is started inside NewScorer, so its error comes back from the call itself and with
// no prefix added, unlike a model that fails to open, which only shows in the scores.
TEST(Scorer, StartFailureIsReturned) {
  Result<std::unique_ptr<Scorer>> scorer =
      NewScorer(std::string(TEST_LIBS_DIR) + "/libfake_ort_no_api" TEST_LIB_SUFFIX,
                modelPath("first10"));
  ASSERT_FALSE(scorer);
  EXPECT_EQ(scorer.error().message(),
            "Platform-specific initialization failed: Error setting ORT API base: 2");
}

}  // namespace

}  // namespace photo_scorer
