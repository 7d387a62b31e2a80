// When a photo was taken, as its own Exif metadata says: DateTimeOriginal with
// SubSecTimeOriginal's fraction of a second.
//
// Read through Exiv2 from a file opened for reading only. Main thread only (see
// exiv2_library.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/common.h"

namespace photo_scorer {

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
