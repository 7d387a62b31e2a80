// exifOrientation: the Orientation tag of a JPEG file's Exif block, which says how
// the stored picture must be turned to stand upright.
//
// The block is the body of an APP1 segment that starts with "Exif\0\0", followed
// by a TIFF header in either byte order ("II" little-endian or "MM" big-endian,
// then 42 and the offset of the first IFD). The tag is 0x0112 in that first IFD
// (IFD0): type SHORT, count 1, values 1 to 8. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace photo_scorer {

// The orientation of a picture without a turn: stored as it is seen.
inline constexpr int kUprightOrientation = 1;

// Whether an APP1 segment's body is an Exif block.
bool isExifBlock(std::span<const std::uint8_t> app1Body);

// The Orientation value of an Exif block, 1 to 8. A block that holds no such tag,
// whose header, IFD0 or tag is malformed (an IFD0 that does not fit in the block,
// a tag of another type or count) or whose value lies outside 1 to 8 gives
// kUprightOrientation: nothing is turned, and the photo never fails for it.
int exifOrientation(std::span<const std::uint8_t> app1Body);

}  // namespace photo_scorer
