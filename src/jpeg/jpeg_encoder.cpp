/*
 * Compresses packed RGB rows into a JPEG held in memory. The size check comes first, then one
 * guarded stretch makes the library calls, so that a library error comes back as a failed Result
 * with the library's text. The compressor is destroyed on both outcomes, and the bytes are copied
 * out of the library's buffer on success.
 */
#include <cstdlib>

#include "jpeg/jpeg.h"
#include "jpeg/library_trap.h"

namespace photo_scorer {

Result<std::string> encodeRgbJpeg(std::span<const std::uint8_t> pixels, int width, int height,
                                  int quality) {
  // Both sides must be positive before the casts, and the product is taken in size_t: a 2 x 2
  // picture needs exactly 12 bytes.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return fail("the pixels do not make a picture of " + std::to_string(width) + " x " +
                std::to_string(height));
  }
  jpeg_compress_struct encoder;
  LibraryTrap trap;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  encoder.err = setUpTrap(trap, LibraryWarnings::kIgnored);
  const bool encoded = guarded(trap, [&] {
    jpeg_create_compress(&encoder);
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set before them; the quality then replaces
    // the default quantization tables.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
      // libjpeg's rows are not const, though it only reads them.
      auto* row = const_cast<JSAMPLE*>(&pixels[static_cast<std::size_t>(encoder.next_scanline) *
                                               static_cast<std::size_t>(width) * 3]);
      jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
  });
  jpeg_destroy_compress(&encoder);
  if (!encoded) {
    std::free(buffer);
    return fail(trap.message);
  }
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

}  // namespace photo_scorer
