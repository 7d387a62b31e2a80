// Decoding a JPEG file at a reduced scale straight into RGB pixels, as stored (not
// turned). Pure function, safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <span>

#include "common/common.h"
#include "thumbnail/thumbnail.h"

namespace photo_scorer {

// The eighths (1 to 8) of the stored size to decode at: the fewest whose long side
// still reaches `longSide`, or 8 for a photo smaller than that.
int scaleEighths(int storedWidth, int storedHeight, int longSide);

// Decodes `photo` at scaleEighths of its size. Grey photos come out as three equal
// channels, CMYK ones (stored inverted, as Adobe writes them) converted to RGB. A
// progressive photo decoded at 1/8 is read only up to the scans that bring its DC
// coefficients.
// Warnings about damaged data are ignored: a thumbnail shows what could be decoded.
Result<RgbImage> decodeScaled(std::span<const std::uint8_t> photo, int longSide);

}  // namespace photo_scorer
