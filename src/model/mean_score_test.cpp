#include <gtest/gtest.h>

#include <vector>

#include "model/model.h"
#include "support/rating_distributions.h"

namespace photo_scorer {

namespace {

class MeanScoreTest : public testing::TestWithParam<RatingDistribution> {};

TEST_P(MeanScoreTest, WeighsEachValueByItsRating) {
  EXPECT_EQ(meanScore(GetParam().values), GetParam().mean);
}

INSTANTIATE_TEST_SUITE_P(Distributions, MeanScoreTest, testing::ValuesIn(ratingDistributions()),
                         [](const testing::TestParamInfo<RatingDistribution>& info) {
                           return info.param.name;
                         });

// Above 2^24 a float cannot hold an added 1: a float running sum drops both of
// these ones, where a wider accumulator would end at 2^24 + 2.
TEST(MeanScore, KeepsTheRunningSumInFloat) {
  std::vector<float> values = {16777216.0f, 0.5f, 0.0f, 0.25f};
  EXPECT_EQ(meanScore(values), 16777216.0f);
}

}  // namespace

}  // namespace photo_scorer
