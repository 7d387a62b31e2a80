// The rating and score in the text of an XMP sidecar, read and written through Exiv2.
//
// Everything else the sidecar holds (a catalogue's own data, keywords, edit history)
// is kept. The score goes in this program's own namespace, "photoscorer", together
// with the rating it wrote, so that a later run can tell its own rating from one the
// user set by hand. Not safe to call from several threads at once: Exiv2's XMP
// parser keeps process-wide state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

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

}  // namespace photo_scorer
