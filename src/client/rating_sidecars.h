// Ratings written into XMP sidecars beside the photos, for photo catalogues to read.
//
// A sidecar is the photo's name with ".xmp" added ("IMG_1.jpg.xmp", as darktable and
// digiKam name them) or in place of its extension ("IMG_1.xmp"). The photo itself is
// never opened for writing. Whose rating the sidecar carries is rating_choice.h's
// rule; a sidecar is written only when its rating, this program's rating or the score
// would change, and never when it lacks its owner's write bit. How a sidecar is read
// and replaced safely is platform/sidecar_file.h's. Main thread only (Exiv2, exiv2_library.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/rating_choice.h"
#include "client/scoring_run.h"
#include "common/common.h"

namespace photo_scorer {

enum class SidecarName { kPhotoNameAndXmp, kStemAndXmp };

struct SidecarSettings {
  bool enabled = false;
  SidecarName name = SidecarName::kPhotoNameAndXmp;
  RatingPolicy rating;
  // Decide and tell, but write nothing.
  bool dryRun = false;
};

std::string sidecarPath(std::string_view photoPath, SidecarName name);

enum class SidecarOutcome {
  kRated,      // the stars of the score written
  kKept,       // the user's rating kept (the score written beside it)
  kUnchanged,  // nothing to change: the file was left alone
  kReadOnly,   // a change was due, but the sidecar is read-only: left alone
};

struct SidecarUpdate {
  SidecarOutcome outcome = SidecarOutcome::kUnchanged;
  RatingChoice choice;
};

// Brings one photo's sidecar up to date with its score, creating it when missing;
// with a dry run only decides. The error names the sidecar and the photo.
Result<SidecarUpdate> updateRatingSidecar(const std::string& photoPath, double score,
                                          const SidecarSettings& settings);

struct SidecarTally {
  bool dryRun = false;
  std::size_t rated = 0;
  std::size_t unchanged = 0;
  std::size_t kept = 0;
  std::size_t readOnly = 0;
  std::size_t failed = 0;
  // In the order of the photos, one line for each sidecar that failed or is
  // read-only, naming it and its photo.
  std::vector<std::string> problems;
  // With a dry run, one line for each other photo, saying what would change.
  std::vector<std::string> preview;
};

// Updates the sidecar of every scored outcome; failed photos get none.
SidecarTally writeRatingSidecars(const std::vector<PhotoOutcome>& outcomes,
                                 const SidecarSettings& settings);

// "XMP sidecars: 5 rated, 2 unchanged, 1 hand-set rating kept, 0 read-only, 0 failed",
// and for a dry run "XMP sidecars, dry run: 5 to rate, ...; nothing was written".
std::string formatSidecarTally(const SidecarTally& tally);

}  // namespace photo_scorer
