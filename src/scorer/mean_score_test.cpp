/*
 * Checks meanScore on short lists: the value at index i is weighted by i + 1 and the products are
 * summed, without normalising or clamping. The table's cases share one exact comparison, and a
 * separate test pins the precision of the sum.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scorer/scorer.h"

namespace {

struct MeanCase {
  const char* name;
  std::vector<float> values;
  float expected;
};

class MeanScoreTest : public testing::TestWithParam<MeanCase> {};

TEST_P(MeanScoreTest, WeighsEachValueByItsRating) {
  const MeanCase& c = GetParam();
  EXPECT_EQ(meanScore(c.values), c.expected);
}

// For three_ratings, 0.2 * 1 + 0.3 * 2 + 0.5 * 3 = 2.3.
INSTANTIATE_TEST_SUITE_P(
    Distributions, MeanScoreTest,
    testing::Values(MeanCase{"uniform", std::vector<float>(10, 0.1f), 5.5f},
                    MeanCase{"all_on_last", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 10.0f},
                    MeanCase{"all_on_first", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1.0f},
                    MeanCase{"not_normalised", std::vector<float>(10, 1.0f), 55.0f},
                    MeanCase{"three_ratings", {0.2f, 0.3f, 0.5f}, 2.3f},
                    MeanCase{"negative_not_clamped", {-1.0f, 0.0f, -2.0f}, -7.0f},
                    MeanCase{"no_values", {}, 0.0f}),
    [](const testing::TestParamInfo<MeanCase>& info) { return info.param.name; });

// Above 2^24 a float cannot hold an added 1: a float running sum drops both of
// these ones, where a wider accumulator would end at 2^24 + 2.
TEST(MeanScore, KeepsTheRunningSumInFloat) {
  // Times their ratings 1 to 4, the values become 2^24, 1, 0 and 1.
  std::vector<float> values = {16777216.0f, 0.5f, 0.0f, 0.25f};
  EXPECT_EQ(meanScore(values), 16777216.0f);
}

}  // namespace
