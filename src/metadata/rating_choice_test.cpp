/*
 * Runs the rating choice, its photo-rating question and the parser of the unrated list through
 * tables of cases. The choice tests share one pattern: a sidecar's three values, perhaps a photo
 * rating and a score go in, and the reason, the final rating or the need to write comes out.
 * Scores of 4.5 stand for two stars throughout, so a 2 in the results means that stars were
 * written, unless the sidecar already held it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "metadata/metadata.h"

namespace photo_scorer {
namespace {

// Reads as "not a number" in a sidecar; since it never equals itself, the checks below need isnan
// for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A score of two stars by the default thresholds.
constexpr double kTwoStarScore = 4.5;

TEST(ChooseRating, WhoseRatingTheSidecarKeeps) {
  struct Case {
    const char* name;
    SidecarRating sidecar;
    std::optional<double> photoRating;
    bool overwrite;
    std::vector<double> unrated;
    RatingReason reason;
    std::optional<double> after;
  };
  const std::vector<double> zero{0};
  const std::vector<double> zeroAndOne{0, 1};
  // The inner braces hold the sidecar's rating, ownRating and score in that order. So {4, 3, 5.1}
  // is a rating of 4 where this program last wrote 3, which makes it the user's, while {3, 3, 5.1}
  // is still the program's own and is replaced by 2.
  const Case cases[] = {
      {"no rating", {}, std::nullopt, false, zero, RatingReason::kNoRating, 2},
      {"unrated (0)",
       {0, std::nullopt, std::nullopt},
       std::nullopt,
       false,
       zero,
       RatingReason::kUnrated,
       2},
      {"set by hand",
       {4, std::nullopt, std::nullopt},
       std::nullopt,
       false,
       zero,
       RatingReason::kHandKept,
       4},
      {"rejected by hand",
       {-1, std::nullopt, std::nullopt},
       std::nullopt,
       false,
       zero,
       RatingReason::kRejectKept,
       -1},
      {"rejected, overwrite asked",
       {-1, std::nullopt, std::nullopt},
       std::nullopt,
       true,
       zero,
       RatingReason::kRejectKept,
       -1},
      {"changed by hand after this program rated it",
       {4, 3, 5.1},
       std::nullopt,
       false,
       zero,
       RatingReason::kHandKept,
       4},
      {"not a number",
       {kNaN, kNaN, std::nullopt},
       std::nullopt,
       false,
       zero,
       RatingReason::kHandKept,
       kNaN},
      {"this program's own earlier rating",
       {3, 3, 5.1},
       std::nullopt,
       false,
       zero,
       RatingReason::kOwnEarlier,
       2},
      {"set by hand, overwrite asked",
       {4, std::nullopt, std::nullopt},
       std::nullopt,
       true,
       zero,
       RatingReason::kHandReplaced,
       2},
      {"darktable's 1 star on import, kept by default",
       {1, std::nullopt, std::nullopt},
       std::nullopt,
       false,
       zero,
       RatingReason::kHandKept,
       1},
      {"darktable's 1 star, counted as unrated",
       {1, std::nullopt, std::nullopt},
       std::nullopt,
       false,
       zeroAndOne,
       RatingReason::kUnrated,
       2},
      {"the photo's own rating", {}, 5, false, zero, RatingReason::kPhotoRatingKept, 5},
      {"the photo's own rating under an unrated one",
       {0, std::nullopt, std::nullopt},
       5,
       false,
       zero,
       RatingReason::kPhotoRatingKept,
       5},
      {"the sidecar's rating wins over the photo's",
       {3, std::nullopt, std::nullopt},
       5,
       false,
       zero,
       RatingReason::kHandKept,
       3},
      {"the photo's reject", {}, -1, true, zero, RatingReason::kRejectKept, -1},
      {"the photo's rating, overwrite asked", {}, 5, true, zero, RatingReason::kHandReplaced, 2},
      {"the photo's unrated 0", {}, 0, false, zero, RatingReason::kUnrated, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RatingPolicy policy;
    policy.overwriteHandRatings = c.overwrite;
    // Replaces the default list, so the same 1 star is kept with {0} and overwritten with {0, 1}.
    policy.unrated = c.unrated;
    RatingChoice choice = chooseRating(c.sidecar, c.photoRating, kTwoStarScore, policy);
    EXPECT_EQ(choice.reason, c.reason);
    ASSERT_TRUE(choice.after);
    // EXPECT_EQ would fail on two NaN values even though the rating was kept.
    if (std::isnan(*c.after)) {
      EXPECT_TRUE(std::isnan(*choice.after));
    } else {
      EXPECT_EQ(choice.after, c.after);
    }
    // The score is recorded whatever happens to the rating; this program's own rating
    // only beside stars it wrote, so that the user's never passes for its own.
    EXPECT_EQ(choice.changes.score, 4.5);
    if (writesStars(c.reason)) {
      EXPECT_EQ(choice.changes.rating, 2.0);
      EXPECT_EQ(choice.changes.ownRating, 2.0);
    } else {
      EXPECT_FALSE(choice.changes.ownRating);
      // A rating kept from the photo is carried into the sidecar; one already there
      // is left as it is.
      EXPECT_EQ(choice.changes.rating.has_value(), !c.sidecar.rating || *c.sidecar.rating == 0);
    }
    // True even where the rating is kept: the sidecars here hold no score or 5.1, so recording 4.5
    // is already a change.
    EXPECT_TRUE(choice.changesSidecar);
  }
}

TEST(NeedsPhotoRating, OnlyWithoutARatingOfTheUsersInTheSidecar) {
  RatingPolicy policy;
  policy.unrated = {0, 1};
  EXPECT_TRUE(needsPhotoRating({}, policy));
  EXPECT_TRUE(needsPhotoRating({0, std::nullopt, 5.0}, policy));
  EXPECT_TRUE(needsPhotoRating({1, std::nullopt, 5.0}, policy));
  // This program's own rating counts too, so the photo need not be read; chooseRating tells own
  // from hand-set later.
  EXPECT_FALSE(needsPhotoRating({2, 2, 5.0}, policy));
  EXPECT_FALSE(needsPhotoRating({-1, std::nullopt, std::nullopt}, policy));
  EXPECT_FALSE(needsPhotoRating({kNaN, std::nullopt, std::nullopt}, policy));
}

// Guards against rewriting sidecars that are already up to date, which would otherwise happen on
// each run over the same photos.
TEST(ChooseRating, ChangesTheSidecarOnlyWhenOneOfItsValuesChanges) {
  struct Case {
    const char* name;
    SidecarRating sidecar;
    double score;
    bool changes;
  };
  // A score of 4.500004 rounds to the stored 4.5, so nothing differs. With 4.6 the stars stay 2
  // and the score alone causes the write; 5.5 gives 3 stars and changes all three values. In "own
  // rating missing" the 2 happens to equal the stars, but without its mark it is the user's, so no
  // ownRating is added.
  const Case cases[] = {
      {"same stars and score", {2, 2, 4.5}, 4.5, false},
      {"same score to four decimals", {2, 2, 4.5}, 4.500004, false},
      {"another score, same stars", {2, 2, 4.5}, 4.6, true},
      {"other stars", {2, 2, 4.5}, 5.5, true},
      {"hand rating kept, same score", {4, std::nullopt, 4.5}, 4.5, false},
      {"hand rating kept, another score", {4, std::nullopt, 4.5}, 4.7, true},
      {"reject kept, same score", {-1, std::nullopt, 4.5}, 4.5, false},
      {"own rating missing", {2, std::nullopt, 4.5}, 4.5, false},
      {"no score yet", {2, 2, std::nullopt}, 4.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty policy means the defaults: only 0 is unrated, hand ratings are kept and the
    // thresholds are 4, 5, 6 and 7.
    EXPECT_EQ(chooseRating(c.sidecar, std::nullopt, c.score, {}).changesSidecar, c.changes);
  }
}

TEST(ParseUnratedRatings, WholeRatingsFromZeroToFive) {
  EXPECT_EQ(parseUnratedRatings("0"), (std::vector<double>{0}));
  EXPECT_EQ(parseUnratedRatings("0,1"), (std::vector<double>{0, 1}));
  // The order typed is kept; the list is not sorted.
  EXPECT_EQ(parseUnratedRatings("5,0,2"), (std::vector<double>{5, 0, 2}));
  // Each text fails at a different point: "-1" and "6" parse but are out of range, "1.5" stops at
  // the dot where a comma is due, and " 1" fails because from_chars skips no spaces.
  for (const char* text : {"", "-1", "6", "0,", ",1", "0;1", "1.5", "one", "0,,1", " 1"}) {
    auto parsed = parseUnratedRatings(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(),
              std::string("--unrated wants ratings from 0 to 5 separated by commas, such as 0,1, "
                          "not '") +
                  text + "'");
  }
}

}  // namespace
}  // namespace photo_scorer
