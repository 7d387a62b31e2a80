// Ratings written into XMP sidecars beside the photos, for photo catalogues to read.
//
// A sidecar is the photo's name with ".xmp" added ("IMG_1.jpg.xmp", as darktable and
// digiKam name them) or in place of its extension ("IMG_1.xmp"). The photo itself is
// never opened for writing. A sidecar is replaced whole, through a new file renamed
// over it, so that an interrupted run leaves the old one or the new one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/scoring_run.h"
#include "client/star_rating.h"
#include "client/xmp_packet.h"
#include "common/common.h"

namespace photo_scorer {

enum class SidecarName { kPhotoNameAndXmp, kStemAndXmp };

struct SidecarSettings {
  bool enabled = false;
  SidecarName name = SidecarName::kPhotoNameAndXmp;
  bool overwriteHandRatings = false;
  StarThresholds stars = kDefaultStarThresholds;
};

std::string sidecarPath(std::string_view photoPath, SidecarName name);

// Writes the rating of one photo's score into its sidecar, creating it when missing.
Result<RatingChange> writeRatingSidecar(const std::string& photoPath, double score,
                                        const SidecarSettings& settings);

struct SidecarTally {
  std::size_t written = 0;
  std::size_t keptHandRatings = 0;
  // One line per sidecar that could not be written, naming it.
  std::vector<std::string> failures;
};

// Writes the sidecar of every scored outcome; failed photos get none.
SidecarTally writeRatingSidecars(const std::vector<PhotoOutcome>& outcomes,
                                 const SidecarSettings& settings);

// "XMP sidecars: 5 rated, 1 hand-set rating kept, 0 failed"
std::string formatSidecarTally(const SidecarTally& tally);

}  // namespace photo_scorer
