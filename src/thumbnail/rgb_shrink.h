// Shrinking and turning RGB pictures. Pure functions, safe from any thread.
#pragma once

#include "thumbnail/thumbnail.h"

namespace photo_scorer {

// `image` shrunk so that its long side is `longSide` (the short side rounded, at
// least 1), each pixel the mean of the source pixels it covers; a picture no larger
// is given back as it is.
RgbImage shrinkToLongSide(const RgbImage& image, int longSide);

// `image`, stored with Exif orientation `orientation` (1 to 8), turned upright.
RgbImage turnUpright(const RgbImage& image, int orientation);

}  // namespace photo_scorer
