#include "scorer/check_picture.h"

// clang-format off: jpeglib.h needs the declarations of stdio.h before it.
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace photo_scorer {

namespace {

constexpr int kQuality = 90;

// libjpeg reports a failure by calling error_exit, which must not return.
struct EncoderErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

void leaveEncoder(j_common_ptr info) {
  auto* errors = reinterpret_cast<EncoderErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->escape, 1);
}

// RGB rows: a sky lighter towards the horizon, a sun, and ground with a fine
// texture, so that sharpness, exposure, contrast and colour all have something to
// measure.
std::vector<std::uint8_t> drawPixels() {
  std::vector<std::uint8_t> pixels(kCheckPictureWidth * kCheckPictureHeight * 3);
  const int horizon = kCheckPictureHeight * 3 / 5;
  std::uint32_t noise = 12345;
  for (int y = 0; y < kCheckPictureHeight; ++y) {
    for (int x = 0; x < kCheckPictureWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      int grain = static_cast<int>((noise >> 16) % 41) - 20;
      int r, g, b;
      int dx = x - 230, dy = y - 60;
      if (dx * dx + dy * dy < 28 * 28) {
        r = 255, g = 236, b = 170;
      } else if (y < horizon) {
        r = 70 + y * 90 / horizon;
        g = 130 + y * 80 / horizon;
        b = 210 + y * 30 / horizon;
      } else {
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
  std::vector<std::uint8_t> pixels = drawPixels();
  jpeg_compress_struct encoder;
  EncoderErrors errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  encoder.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = leaveEncoder;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return fail(std::string("cannot encode the built-in picture: ") + errors.message);
  }
  jpeg_create_compress(&encoder);
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = kCheckPictureWidth;
  encoder.image_height = kCheckPictureHeight;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, kQuality, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = &pixels[encoder.next_scanline * kCheckPictureWidth * 3];
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

}  // namespace photo_scorer
