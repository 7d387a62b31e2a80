// The shape of a decoded photo as the decoder delivers it: which kind of samples,
// how large, and how each stored plane maps onto the pixel grid.
#pragma once

#include <array>
#include <cstdint>

namespace photo_scorer {

enum class PixelKind {
  kGray,   // one plane: Y
  kYCbCr,  // Y, Cb, Cr
  kRgb,    // R, G, B
  kCmyk,   // C, M, Y, K stored inverted (Adobe): ink = 255 - stored
  kYcck,   // Y, Cb, Cr of the inverted C, M, Y, then the inverted K
};

inline int planeCount(PixelKind kind) {
  switch (kind) {
    case PixelKind::kGray:
      return 1;
    case PixelKind::kYCbCr:
    case PixelKind::kRgb:
      return 3;
    case PixelKind::kCmyk:
    case PixelKind::kYcck:
      return 4;
  }
  return 0;
}

struct DecodedLayout {
  PixelKind kind = PixelKind::kGray;
  int width = 0;
  int height = 0;
  // Pixel (x, y) reads plane p at (x / horizontalRatio[p], y / verticalRatio[p]):
  // subsampled planes are replicated, never interpolated.
  std::array<int, 4> horizontalRatio{1, 1, 1, 1};
  std::array<int, 4> verticalRatio{1, 1, 1, 1};
};

// Rows [firstRow, firstRow + rowCount) of the photo, as stored. Row y of the band
// (0-based) reads plane p's row planeRows[p][y / verticalRatio[p]]; the band
// starts on a multiple of every plane's vertical ratio.
struct SampleBand {
  int firstRow = 0;
  int rowCount = 0;
  std::array<const std::uint8_t* const*, 4> planeRows{};
};

// Receives the bands of one photo, top to bottom.
class BandSink {
 public:
  virtual void consumeBand(const SampleBand& band) = 0;

 protected:
  ~BandSink() = default;
};

}  // namespace photo_scorer
