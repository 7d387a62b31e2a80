// The rating a photo holds inside its own file, which some cameras and programs write
// there instead of in a sidecar.
//
// Read through Exiv2 from a file opened for reading only: the photo is never
// changed. Main thread only (see exiv2_library.h).
#pragma once

#include <optional>
#include <string>

#include "common/common.h"

namespace photo_scorer {

// The photo's XMP xmp:Rating, or when it has none its EXIF Rating (tag 0x4746);
// empty when it has neither, or only one that is not a number. An error when the
// photo's metadata cannot be read.
Result<std::optional<double>> readEmbeddedRating(const std::string& photoPath);

}  // namespace photo_scorer
