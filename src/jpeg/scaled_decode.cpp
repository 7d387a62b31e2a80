#include "jpeg/scaled_decode.h"

#include <algorithm>
#include <vector>

#include "jpeg/jpeg.h"
#include "jpeg/library_trap.h"

namespace photo_scorer {

namespace {

// One row of inverted CMYK samples as RGB: each colour is its inverted ink times
// the inverted black.
void cmykRowToRgb(const std::uint8_t* cmyk, int width, std::uint8_t* rgb) {
  for (int x = 0; x < width; ++x) {
    int k = cmyk[4 * x + 3];
    for (int c = 0; c < 3; ++c) {
      rgb[3 * x + c] = static_cast<std::uint8_t>((cmyk[4 * x + c] * k + 127) / 255);
    }
  }
}

// Whether every component's DC coefficients have come in the scans read so far
// (libjpeg's coef_bits[c][0] stays -1 until a scan brings them).
bool everyDcRead(const jpeg_decompress_struct& info) {
  for (int c = 0; c < info.num_components; ++c) {
    if (info.coef_bits[c][0] < 0) return false;
  }
  return true;
}

// Reads the scans of a progressive file only until each component's DC
// coefficients are in: at 1/8 of the size each pixel is its block's DC value
// alone, so the later scans, which bring the other coefficients and the DC's last
// bits, would cost most of the decoding and change a pixel by a level or two.
void readDcScans(jpeg_decompress_struct& info) {
  for (;;) {
    int status = jpeg_consume_input(&info);
    if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) return;
    if (status == JPEG_SCAN_COMPLETED && everyDcRead(info)) return;
  }
}

}  // namespace

int scaleEighths(int storedWidth, int storedHeight, int longSide) {
  int stored = std::max(storedWidth, storedHeight);
  for (int eighths = 1; eighths < 8; ++eighths) {
    // The library rounds a scaled side up.
    if ((static_cast<long long>(stored) * eighths + 7) / 8 >= longSide) return eighths;
  }
  return 8;
}

Result<RgbImage> decodeScaled(std::span<const std::uint8_t> photo, int longSide) {
  jpeg_decompress_struct info;
  LibraryTrap trap;
  info.err = setUpTrap(trap, LibraryWarnings::kIgnored);
  RgbImage image;
  std::vector<std::uint8_t> row;
  const bool decoded = guarded(trap, [&] {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, photo.data(), static_cast<unsigned long>(photo.size()));
    jpeg_read_header(&info, TRUE);
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.scale_num = static_cast<unsigned>(scaleEighths(
        static_cast<int>(info.image_width), static_cast<int>(info.image_height), longSide));
    info.scale_denom = 8;
    bool dcOnly = info.progressive_mode && info.scale_num == 1;
    if (dcOnly) {
      info.buffered_image = TRUE;
      // The missing coefficients would only be guessed from the neighbours' DC.
      info.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&info);
    if (dcOnly) {
      readDcScans(info);
      jpeg_start_output(&info, info.input_scan_number);
    }
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    row.resize(static_cast<std::size_t>(image.width) * info.output_components);
    while (info.output_scanline < info.output_height) {
      std::uint8_t* target = &image.pixels[std::size_t{info.output_scanline} * image.width * 3];
      JSAMPROW rowPointer = cmyk ? row.data() : target;
      jpeg_read_scanlines(&info, &rowPointer, 1);
      if (cmyk) cmykRowToRgb(row.data(), image.width, target);
    }
    // The scans after the DC ones are never read.
    if (dcOnly) {
      jpeg_finish_output(&info);
    } else {
      jpeg_finish_decompress(&info);
    }
  });
  jpeg_destroy_decompress(&info);
  if (!decoded) return fail(trap.message);
  return image;
}

}  // namespace photo_scorer
