// The rating and score in the text of an XMP sidecar, read and written through Exiv2.
//
// Everything else the sidecar holds (a catalogue's own data, keywords, edit history)
// is kept. The score goes in this program's own namespace, "photoscorer", together
// with the rating it wrote, so that a later run can tell its own rating from one the
// user set by hand. Not safe to call from several threads at once: Exiv2's XMP
// parser keeps process-wide state.
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

struct RatingToWrite {
  double score = 0;
  int stars = 1;
  // Replace a rating the user set by hand, which is otherwise kept.
  bool overwriteHandRating = false;
};

enum class RatingChange { kWritten, kKeptHandRating };

struct UpdatedPacket {
  std::string text;
  RatingChange change = RatingChange::kWritten;
};

// `packet` is the sidecar's text, empty for a new sidecar. A rating of 0 means
// "unrated" to catalogues and is replaced; any other rating that is not the one
// this program wrote last is the user's. The score is recorded either way.
Result<UpdatedPacket> updateRatingPacket(std::string_view packet, const RatingToWrite& rating);

}  // namespace photo_scorer
