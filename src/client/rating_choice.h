// Whose rating a photo's sidecar carries: the user's, kept, or the stars of its score.
//
// A rating the user set is kept: a reject (a negative rating, -1 in catalogues) always,
// any other unless the user asks for it to be replaced. A rating counts as the user's
// unless it is one of the ratings that count as unrated (0 by default) or the one
// this program wrote last. A rating in the sidecar wins; without one (or with one that
// counts as unrated) the photo's own embedded rating is the user's, and the sidecar
// carries it. Pure: any thread may call it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/star_rating.h"
#include "client/xmp_packet.h"
#include "common/common.h"

namespace photo_scorer {

struct RatingPolicy {
  // The ratings that count as no rating at all.
  std::vector<double> unrated{0};
  // Replace the user's ratings too; never a reject.
  bool overwriteHandRatings = false;
  StarThresholds stars = kDefaultStarThresholds;
};

// Why the sidecar ends with the rating it has.
enum class RatingReason {
  kNoRating,          // neither the sidecar nor the photo had one: stars written
  kUnrated,           // the rating there counts as unrated: stars written
  kOwnEarlier,        // this program's last rating: stars written
  kHandReplaced,      // the user's rating, replaced as asked: stars written
  kHandKept,          // the user's rating in the sidecar, kept
  kPhotoRatingKept,   // the photo's own rating, kept and carried into the sidecar
  kRejectKept,        // a reject, kept (and carried into the sidecar from the photo)
};

struct RatingChoice {
  RatingReason reason = RatingReason::kNoRating;
  // The rating that counted before: the sidecar's, else the photo's; empty when
  // neither had one.
  std::optional<double> before;
  // xmp:Rating afterwards.
  std::optional<double> after;
  // What to write into the sidecar: the score always, the rest as `reason` says.
  SidecarRating changes;
  // Whether any of the sidecar's three properties gets another value.
  bool changesSidecar = false;
};

// Whether the photo's own rating is needed to choose: only when the sidecar has no
// rating that counts.
bool needsPhotoRating(const SidecarRating& sidecar, const RatingPolicy& policy);

// `photoRating` is the photo's embedded rating, read only when needsPhotoRating().
RatingChoice chooseRating(const SidecarRating& sidecar, std::optional<double> photoRating,
                          double score, const RatingPolicy& policy);

// Whether the reason is one of those where the stars of the score are written.
bool writesStars(RatingReason reason);

// Parses "--unrated LIST": whole ratings from 0 to 5 separated by commas ("0,1"). The
// error's text is one line for the user.
Result<std::vector<double>> parseUnratedRatings(const std::string& text);

}  // namespace photo_scorer
