// What photo catalogues read and write beside a photo: ratings in XMP sidecars (the
// user's own kept, never the photo itself written), the rating already set inside a
// photo, the stars a score gives, and the capture time that groups a burst.
//
// The only folder that links Exiv2. Exiv2 is GPL-2.0-or-later, so whatever links
// this folder is passed on under the GPL; the service never does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "service_client/service_client.h"

namespace photo_scorer {

// The rating and score in the text of an XMP sidecar, read and written through Exiv2.
//
// Everything else the sidecar holds (a catalogue's own data, keywords, edit history)
// is kept. The score goes in this program's own namespace, "photoscorer", together
// with the rating it wrote, so that a later run can tell its own rating from one the
// user set by hand. Not safe to call from several threads at once: Exiv2's XMP
// parser keeps process-wide state.
// The three properties of a sidecar this program reads and writes; each is empty
// when the packet lacks it. A value that is not a number reads as NaN.
struct SidecarRating {
  // xmp:Rating, what catalogues show: -1 rejected, 0 unrated, 1 to 5 stars.
  std::optional<double> rating;
  // photoscorer:Rating, the stars this program wrote last.
  std::optional<double> ownRating;
  // photoscorer:Score, written with four decimals.
  std::optional<double> score;
};

// Reads the properties of a sidecar's text; an empty text (no sidecar yet) has none.
// A text that is not an XMP packet is an error.
Result<SidecarRating> readSidecarRating(std::string_view packet);

// `packet` (empty for a new sidecar) with each property that `changes` holds set to
// its value, and everything else as it was.
Result<std::string> writeSidecarRating(std::string_view packet, const SidecarRating& changes);

// The score as a sidecar holds it, rounded to four decimals, so that it compares
// equal to the value read back.
double scoreAsWritten(double score);

// Turning a score into the 1 to 5 stars that photo catalogues show.
// The lowest score of 2, 3, 4 and 5 stars, strictly increasing; anything below the
// first is 1 star.
struct StarThresholds {
  std::array<double, 4> lowest{};
  bool operator==(const StarThresholds&) const = default;
};

// For the ten-rating NIMA scale, whose scores gather between 4 and 7: below 4 is one
// star, 7 and above five.
inline constexpr StarThresholds kDefaultStarThresholds{{4.0, 5.0, 6.0, 7.0}};

// Parses "T1,T2,T3,T4". The error's text is one line for the user.
Result<StarThresholds> parseStarThresholds(const std::string& text);

// 1 to 5.
int starsFor(double score, const StarThresholds& thresholds);

// Whose rating a photo's sidecar carries: the user's, kept, or the stars of its score.
//
// A rating the user set is kept: a reject (a negative rating, -1 in catalogues) always,
// any other unless the user asks for it to be replaced. A rating counts as the user's
// unless it is one of the ratings that count as unrated (0 by default) or the one
// this program wrote last. A rating in the sidecar wins; without one (or with one that
// counts as unrated) the photo's own embedded rating is the user's, and the sidecar
// carries it. Pure: any thread may call it.
struct RatingPolicy {
  // The ratings that count as no rating at all.
  std::vector<double> unrated{0};
  // Replace the user's ratings too; never a reject.
  bool overwriteHandRatings = false;
  StarThresholds stars = kDefaultStarThresholds;
};

// Why the sidecar ends with the rating it has.
enum class RatingReason {
  kNoRating,         // neither the sidecar nor the photo had one: stars written
  kUnrated,          // the rating there counts as unrated: stars written
  kOwnEarlier,       // this program's last rating: stars written
  kHandReplaced,     // the user's rating, replaced as asked: stars written
  kHandKept,         // the user's rating in the sidecar, kept
  kPhotoRatingKept,  // the photo's own rating, kept and carried into the sidecar
  kRejectKept,       // a reject, kept (and carried into the sidecar from the photo)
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

// Ratings written into XMP sidecars beside the photos, for photo catalogues to read.
//
// A sidecar is the photo's name with ".xmp" added ("IMG_1.jpg.xmp", as darktable and
// digiKam name them) or in place of its extension ("IMG_1.xmp"). The photo itself is
// never opened for writing. Whose rating the sidecar carries is rating_choice.h's
// rule; a sidecar is written only when its rating, this program's rating or the score
// would change, and never when it lacks its owner's write bit. How a sidecar is read
// and replaced safely is platform/sidecar_file.h's. Main thread only (Exiv2, exiv2_library.h).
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

// When a photo was taken, as its own Exif metadata says: DateTimeOriginal with
// SubSecTimeOriginal's fraction of a second.
//
// Read through Exiv2 from a file opened for reading only. Main thread only (see
// exiv2_library.h).
// The capture time in nanoseconds, counting the camera's clock as if it were UTC
// (only the differences between photos matter); empty when the photo has no
// DateTimeOriginal or one that is not "YYYY:MM:DD HH:MM:SS" of the years 1900 to
// 2200. An error when the
// photo's metadata cannot be read.
Result<std::optional<std::int64_t>> readCaptureTime(const std::string& photoPath);

// The same from the texts of the two tags (`subSeconds` may be empty).
std::optional<std::int64_t> captureTimeFromTags(const std::string& dateTime,
                                                const std::string& subSeconds);

}  // namespace photo_scorer
