// Encoding RGB pixels as a JPEG file. Pure function, safe from any thread.
#pragma once

#include <string>

#include "common/common.h"
#include "thumbnail/thumbnail.h"

namespace photo_scorer {

// Baseline JPEG, 4:2:0, at `quality` (1 to 100).
Result<std::string> encodeJpeg(const RgbImage& image, int quality);

}  // namespace photo_scorer
