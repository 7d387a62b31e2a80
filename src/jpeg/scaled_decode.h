// The scale of decodeScaled (jpeg.h). Pure function, safe from any number of
// threads at once.
#pragma once

namespace photo_scorer {

// The eighths (1 to 8) of the stored size to decode at: the fewest whose long side
// still reaches `longSide`, or 8 for a photo smaller than that.
int scaleEighths(int storedWidth, int storedHeight, int longSide);

}  // namespace photo_scorer
