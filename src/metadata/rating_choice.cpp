/*
 * Decides which rating a sidecar ends up with, from values alone and without touching files.
 * chooseRating tries the sidecar's rating, then the photo's, and falls back to the stars of the
 * score when neither counts; writesStars then turns the reason it settled on into whether stars
 * are written. needsPhotoRating applies the same test as the first branch, so a photo rating left
 * unread when it says no would not have been looked at anyway.
 */
#include <algorithm>
#include <charconv>

#include "metadata/metadata.h"

namespace photo_scorer {
namespace {

bool countsAsUnrated(double rating, const RatingPolicy& policy) {
  // NaN equals nothing, itself included, so it is never found here.
  return std::find(policy.unrated.begin(), policy.unrated.end(), rating) != policy.unrated.end();
}

// A rating that is there and does not count as unrated; one that is not a number
// (NaN) is the user's business and counts.
bool counts(const std::optional<double>& rating, const RatingPolicy& policy) {
  return rating && !countsAsUnrated(*rating, policy);
}

bool isReject(double rating) { return rating < 0; }

// Whether `changed` gives the property another value than `was`.
bool differs(const std::optional<double>& was, const std::optional<double>& changed) {
  // An empty `changed` leaves the property alone and is no difference; a value where there was
  // none always is one.
  return changed && !(was && *was == *changed);
}

}  // namespace

bool needsPhotoRating(const SidecarRating& sidecar, const RatingPolicy& policy) {
  return !counts(sidecar.rating, policy);
}

bool writesStars(RatingReason reason) {
  switch (reason) {
    case RatingReason::kNoRating:
    case RatingReason::kUnrated:
    case RatingReason::kOwnEarlier:
    case RatingReason::kHandReplaced:
      return true;
    case RatingReason::kHandKept:
    case RatingReason::kPhotoRatingKept:
    case RatingReason::kRejectKept:
      return false;
  }
  return false;
}

RatingChoice chooseRating(const SidecarRating& sidecar, std::optional<double> photoRating,
                          double score, const RatingPolicy& policy) {
  RatingChoice choice;
  choice.changes.score = scoreAsWritten(score);
  if (counts(sidecar.rating, policy)) {
    double rating = *sidecar.rating;
    choice.before = rating;
    // Tested before ownership and the overwrite setting, so that neither can replace a reject.
    if (isReject(rating)) {
      choice.reason = RatingReason::kRejectKept;
    } else if (sidecar.ownRating == rating) {
      // An empty ownRating equals no number, so only a rating with its matching mark gets here: 3
      // beside 3 does, 4 beside 3 does not.
      choice.reason = RatingReason::kOwnEarlier;
    } else {
      choice.reason =
          policy.overwriteHandRatings ? RatingReason::kHandReplaced : RatingReason::kHandKept;
    }
    choice.after = rating;
  } else if (counts(photoRating, policy)) {
    double rating = *photoRating;
    choice.before = rating;
    if (isReject(rating)) {
      choice.reason = RatingReason::kRejectKept;
    } else {
      choice.reason = policy.overwriteHandRatings ? RatingReason::kHandReplaced
                                                  : RatingReason::kPhotoRatingKept;
    }
    choice.after = rating;
    // The sidecar has no rating that counts, so this one must be written; ownRating stays unset
    // because it marks only stars.
    choice.changes.rating = rating;
  } else {
    choice.before = sidecar.rating ? sidecar.rating : photoRating;
    choice.reason = choice.before ? RatingReason::kUnrated : RatingReason::kNoRating;
  }
  if (writesStars(choice.reason)) {
    double stars = starsFor(score, policy.stars);
    // Replaces the old rating that a branch above may have put here.
    choice.after = stars;
    choice.changes.rating = stars;
    choice.changes.ownRating = stars;
  }
  choice.changesSidecar = differs(sidecar.rating, choice.changes.rating) ||
                          differs(sidecar.ownRating, choice.changes.ownRating) ||
                          differs(sidecar.score, choice.changes.score);
  return choice;
}

Result<std::vector<double>> parseUnratedRatings(const std::string& text) {
  auto wrong = [&text] {
    return fail("--unrated wants ratings from 0 to 5 separated by commas, such as 0,1, not '" +
                text + "'");
  };
  std::vector<double> ratings;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    int rating = -1;
    auto [next, ec] = std::from_chars(at, end, rating);
    if (ec != std::errc() || rating < 0 || rating > 5) return wrong();
    ratings.push_back(rating);
    at = next;
    // The text may end only after a number: in "0," the comma is skipped and the next parse finds
    // nothing.
    if (at == end) return ratings;
    if (*at != ',') return wrong();
    ++at;
  }
}

}  // namespace photo_scorer
