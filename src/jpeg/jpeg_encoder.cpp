/*
 * Turns packed RGB rows into a JPEG file in memory with libjpeg's compressor, handing it one row
 * at a time. A failure inside the library jumps out through leaveEncoder to the setjmp in
 * encodeRgbJpeg, which returns the message as an ordinary error. The library allocates the output
 * buffer, so the finished bytes are copied into the returned string and the buffer is released
 * with free.
 */
#include "jpeg/jpeg.h"

// clang-format off: jpeglib.h needs the declarations of stdio.h before it.
#include <jpeglib.h>

#include <cstdio>
// clang-format on

#include <csetjmp>
#include <cstdlib>

namespace photo_scorer {

namespace {

// libjpeg reports a failure by calling error_exit, which must not return.
struct EncoderErrors {
  // Must stay the first member: leaveEncoder casts the library's pointer to it into one to the
  // whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

void leaveEncoder(j_common_ptr info) {
  auto* errors = reinterpret_cast<EncoderErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->escape, 1);
}

}  // namespace

Result<std::string> encodeRgbJpeg(std::span<const std::uint8_t> pixels, int width, int height,
                                  int quality) {
  // The signs are tested first, since a negative side would become a huge size_t. A 2 x 2 picture
  // needs exactly 12 bytes.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return fail("the pixels do not make a picture of " + std::to_string(width) + " x " +
                std::to_string(height));
  }
  jpeg_compress_struct encoder;
  EncoderErrors errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  encoder.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = leaveEncoder;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return fail(errors.message);
  }
  jpeg_create_compress(&encoder);
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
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
  jpeg_destroy_compress(&encoder);
  // The library sets buffer and size for good only in jpeg_finish_compress, so the copy has to
  // follow it.
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

}  // namespace photo_scorer
