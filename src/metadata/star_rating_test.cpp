/*
 * Checks the star count at and just below the thresholds, and which option texts are accepted as
 * thresholds.
 */
#include <gtest/gtest.h>

#include <string>

#include "metadata/metadata.h"

namespace photo_scorer {
namespace {

// A score equal to a threshold already earns the star: 4.0 gives 2 stars, 3.999 only 1.
TEST(StarsFor, EachThresholdIsTheLowestScoreOfItsStar) {
  struct Case {
    double score;
    int stars;
  };
  for (Case c : {Case{1.0, 1}, Case{3.999, 1}, Case{4.0, 2}, Case{4.5, 2}, Case{5.0, 3},
                 Case{6.0, 4}, Case{6.99, 4}, Case{7.0, 5}, Case{10.0, 5}}) {
    EXPECT_EQ(starsFor(c.score, kDefaultStarThresholds), c.stars) << "score " << c.score;
  }
}

TEST(StarsFor, UsesTheThresholdsGiven) {
  StarThresholds wide{{2.5, 5.0, 7.5, 9.0}};
  EXPECT_EQ(starsFor(2.4, wide), 1);
  EXPECT_EQ(starsFor(7.5, wide), 4);
  EXPECT_EQ(starsFor(8.9, wide), 4);
  EXPECT_EQ(starsFor(9.0, wide), 5);
}

TEST(ParseStarThresholds, ReadsFourIncreasingScores) {
  auto parsed = parseStarThresholds("4.5,5.25,6,7.75");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(*parsed, (StarThresholds{{4.5, 5.25, 6.0, 7.75}}));
}

// The cases cover too few and too many numbers, a wrong separator, a space, equal and falling
// values, words, values that are not finite, and trailing text. Each error must name the option,
// so that the user knows what to correct.
TEST(ParseStarThresholds, RefusesWhatIsNotFourIncreasingScores) {
  for (const char* text : {"", "4,5,6", "4,5,6,7,8", "4,5,6,", "4;5;6;7", "4, 5,6,7", "4,5,5,7",
                           "7,6,5,4", "4,5,six,7", "4,5,6,inf", "4,5,6,nan", "4,5,6,7x"}) {
    auto parsed = parseStarThresholds(text);
    ASSERT_FALSE(parsed) << "'" << text << "'";
    EXPECT_NE(parsed.error().message().find("--stars"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace photo_scorer
