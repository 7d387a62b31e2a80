#include "scorer/scorer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "scorer/model_session.h"
#include "scorer/ort_test_support.h"
#include "scorer/preprocess.h"
#include "scorer/scorer_worker.h"

namespace {

std::vector<std::uint8_t> readJpeg(const std::string& name) {
  std::ifstream file(std::string(REFERENCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Scorer, ScoresAPhotoAsTheModelRatesItsTensor) {
  std::vector<std::uint8_t> jpeg = readJpeg("rgb_600x400.jpg");
  ASSERT_FALSE(jpeg.empty());
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  ASSERT_TRUE(tensor);
  Result<ModelSession> session = ModelSession::Open(sharedRuntime(), modelPath("first10"));
  ASSERT_TRUE(session);
  Result<float> expected = session->Run(*tensor);
  ASSERT_TRUE(expected);

  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("first10"));
  ASSERT_TRUE(scorer) << scorer.error().message();
  Result<float> score = (*scorer)->Score(jpeg);
  ASSERT_TRUE(score) << score.error().message();
  EXPECT_EQ(*score, *expected);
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
  testing::internal::CaptureStderr();
  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("does_not_exist"));
  ASSERT_TRUE(scorer);
  std::vector<std::uint8_t> jpeg = readJpeg("rgb_600x400.jpg");
  for (int i = 0; i < 3; ++i) {
    Result<float> score = (*scorer)->Score(jpeg);
    ASSERT_FALSE(score);
    EXPECT_EQ(score.error().message(), kScorerUnavailable);
  }
  (*scorer)->Close();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "scorer: session init failed: Error reading " + modelPath("does_not_exist")),
            std::string::npos);
}

TEST(Scorer, StartFailureIsReturned) {
  Result<std::unique_ptr<Scorer>> scorer =
      NewScorer(std::string(TEST_LIBS_DIR) + "/libfake_ort_no_api.so", modelPath("first10"));
  ASSERT_FALSE(scorer);
  EXPECT_EQ(scorer.error().message(),
            "Platform-specific initialization failed: Error setting ORT API base: 2");
}

}  // namespace
