/*
 * Checks the tent weights against fractions worked out by hand for equal, halved, doubled and
 * single-sample sources, then checks for many lengths the properties that hold whatever the ratio.
 * Expected weights are normalised, so a helper multiplies each stored weight by the inverse total
 * before comparing.
 */
#include "resample/weight_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace photo_scorer {

namespace {

struct ExpectedTap {
  int source;
  double weight;  // normalised: weight x inverse total
};

void expectTaps(const WeightTable& table, int d, const std::vector<ExpectedTap>& expected) {
  const auto taps = table.taps(d);
  // Stops the helper before the loop could index past the shorter list.
  ASSERT_EQ(taps.size(), expected.size()) << "destination " << d;
  for (std::size_t i = 0; i < taps.size(); ++i) {
    EXPECT_EQ(taps[i].source, expected[i].source) << "destination " << d;
    EXPECT_DOUBLE_EQ(taps[i].weight * table.inverseTotal(d), expected[i].weight)
        << "destination " << d << " tap " << i;
  }
}

TEST(WeightTableTest, SameLengthCopiesEachSampleWithWeightOne) {
  const WeightTable table(224, 224);
  for (int d = 0; d < 224; ++d) {
    ASSERT_EQ(table.taps(d).size(), 1u);
    EXPECT_EQ(table.taps(d)[0].source, d);
    EXPECT_EQ(table.taps(d)[0].weight, 1.0);
    EXPECT_EQ(table.inverseTotal(d), 1.0);
    EXPECT_EQ(table.scaledInverse(d), 1.0 / 65535);
  }
}

TEST(WeightTableTest, HalvingBlendsFourSamplesAndThreeAtTheBorders) {
  const WeightTable table(224, 448);
  // The centre is 0.5, so samples 0, 1 and 2 weigh 0.75, 0.75 and 0.25; divided by their total of
  // 1.75 they give 3/7, 3/7 and 1/7.
  expectTaps(table, 0, {{0, 3.0 / 7}, {1, 3.0 / 7}, {2, 1.0 / 7}});
  for (int d = 1; d < 223; ++d) {
    expectTaps(
        table, d,
        {{2 * d - 1, 1.0 / 8}, {2 * d, 3.0 / 8}, {2 * d + 1, 3.0 / 8}, {2 * d + 2, 1.0 / 8}});
  }
  expectTaps(table, 223, {{445, 1.0 / 7}, {446, 3.0 / 7}, {447, 3.0 / 7}});
}

TEST(WeightTableTest, DoublingBlendsTheTwoNearestSamples) {
  const WeightTable table(224, 112);
  // The centre is -0.25, so sample 0 weighs 0.75 and is the only tap; normalising brings it to 1.
  expectTaps(table, 0, {{0, 1.0}});
  expectTaps(table, 1, {{0, 0.75}, {1, 0.25}});
  expectTaps(table, 2, {{0, 0.25}, {1, 0.75}});
  expectTaps(table, 223, {{111, 1.0}});
}

TEST(WeightTableTest, OneSourceSampleFeedsEveryDestination) {
  const WeightTable table(224, 1);
  // The raw weight varies with d, but a lone tap always normalises to 1.
  for (int d = 0; d < 224; ++d) expectTaps(table, d, {{0, 1.0}});
}

// The vectorised passes rely on each destination's taps reading consecutive
// source samples, and every source sample reaching some destination.
TEST(WeightTableTest, TapsAreConsecutiveAndCoverTheSource) {
  for (int source : {1, 2, 3, 97, 223, 225, 301, 333, 599, 1201, 6000, 65500}) {
    const WeightTable table(224, source);
    // One past the highest source sample reached so far; a destination starting beyond it would
    // leave a gap.
    int covered = 0;
    for (int d = 0; d < 224; ++d) {
      const auto taps = table.taps(d);
      ASSERT_FALSE(taps.empty());
      EXPECT_LE(taps.front().source, covered) << source;
      for (std::size_t i = 1; i < taps.size(); ++i) {
        ASSERT_EQ(taps[i].source, taps[i - 1].source + 1) << source;
      }
      for (const auto& tap : taps) {
        EXPECT_GT(tap.weight, 0.0);
        EXPECT_LE(tap.weight, 1.0);
      }
      covered = std::max(covered, taps.back().source + 1);
    }
    // Equality also shows that no tap reads past the end of the source.
    EXPECT_EQ(covered, source);
  }
}

}  // namespace

}  // namespace photo_scorer
