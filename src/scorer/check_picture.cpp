/*
 * Draws a fixed landscape pixel by pixel from integer arithmetic and encodes it as a JPEG. The
 * noise starts from a constant and no outside state is read, so the pixels are the same on every
 * call.
 */
#include "scorer/check_picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "jpeg/jpeg.h"

namespace photo_scorer {

namespace {

constexpr int kQuality = 90;

// RGB rows: a sky lighter towards the horizon, a sun, and ground with a fine
// texture, so that sharpness, exposure, contrast and colour all have something to
// measure.
std::vector<std::uint8_t> drawPixels() {
  std::vector<std::uint8_t> pixels(kCheckPictureWidth * kCheckPictureHeight * 3);
  const int horizon = kCheckPictureHeight * 3 / 5;
  std::uint32_t noise = 12345;
  for (int y = 0; y < kCheckPictureHeight; ++y) {
    for (int x = 0; x < kCheckPictureWidth; ++x) {
      // Unsigned overflow wraps by definition, so the sequence is the same on every platform. It
      // advances for sky pixels too, so the ground's grain depends on the picture's width and
      // horizon.
      noise = noise * 1103515245u + 12345u;
      // The remainder 0..40 becomes a grain of -20..20.
      int grain = static_cast<int>((noise >> 16) % 41) - 20;
      int r, g, b;
      int dx = x - 230, dy = y - 60;
      // Tested before the sky, so that the sun is drawn over it.
      if (dx * dx + dy * dy < 28 * 28) {
        r = 255, g = 236, b = 170;
      } else if (y < horizon) {
        r = 70 + y * 90 / horizon;
        g = 130 + y * 80 / horizon;
        b = 210 + y * 30 / horizon;
      } else {
        // Stripes six pixels wide that shift two pixels left with each row down, giving slanted
        // furrows.
        bool furrow = ((x + 2 * y) / 6) % 2 == 0;
        r = (furrow ? 95 : 70) + grain;
        g = (furrow ? 140 : 105) + grain;
        b = (furrow ? 55 : 40) + grain / 2;
      }
      std::uint8_t* pixel = &pixels[(y * kCheckPictureWidth + x) * 3];
      pixel[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
      pixel[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
      pixel[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return pixels;
}

}  // namespace

Result<std::string> drawCheckPicture() {
  auto jpeg = encodeRgbJpeg(drawPixels(), kCheckPictureWidth, kCheckPictureHeight, kQuality);
  if (!jpeg)
    return std::unexpected(Error::wrap("cannot encode the built-in picture: ", jpeg.error()));
  return jpeg;
}

}  // namespace photo_scorer
