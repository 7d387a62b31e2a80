// The decoding part of a photo's floor: libjpeg-turbo's full-resolution decode
// of the raw component planes (no colour conversion, no upsampling), into
// buffers that are kept from one photo to the next. With freed memory kept by the
// allocator too (see neverReturnFreedMemory), a repeated decode touches no fresh pages.
// The photos are the benchmark's own, so a decoding error ends the program.
#pragma once

#include <jpeglib.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace photo_scorer {

// Makes the allocator keep every freed block for reuse: no block gets pages of
// its own (which go back to the system when freed) and the heap is never
// trimmed. Call before the first decode; it holds for the main thread's heap.
inline void neverReturnFreedMemory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
}

class WarmDecoder {
 public:
  WarmDecoder() {
    info_.err = jpeg_std_error(&errors_);
    jpeg_create_decompress(&info_);
  }
  ~WarmDecoder() { jpeg_destroy_decompress(&info_); }
  WarmDecoder(const WarmDecoder&) = delete;
  WarmDecoder& operator=(const WarmDecoder&) = delete;

  void decode(std::span<const std::uint8_t> jpeg) {
    jpeg_mem_src(&info_, jpeg.data(), jpeg.size());
    jpeg_read_header(&info_, TRUE);
    progressive_ = info_.progressive_mode;
    info_.raw_data_out = TRUE;
    info_.out_color_space = info_.jpeg_color_space;
    jpeg_start_decompress(&info_);
    const int planes = info_.num_components;
    const JDIMENSION bandHeight = JDIMENSION(info_.max_v_samp_factor) * DCTSIZE;
    const std::size_t bands = (info_.output_height + bandHeight - 1) / bandHeight;
    for (int p = 0; p < planes; ++p) {
      const jpeg_component_info& component = info_.comp_info[p];
      const std::size_t width = std::size_t(component.width_in_blocks) * DCTSIZE;
      const std::size_t height = bands * component.v_samp_factor * DCTSIZE;
      planes_[p].resize(width * height);
      rows_[p].resize(height);
      for (std::size_t r = 0; r < height; ++r) rows_[p][r] = &planes_[p][r * width];
    }
    while (info_.output_scanline < info_.output_height) {
      JSAMPARRAY band[4];
      for (int p = 0; p < planes; ++p) {
        const JDIMENSION bandRow = info_.output_scanline / bandHeight;
        band[p] = rows_[p].data() + bandRow * info_.comp_info[p].v_samp_factor * DCTSIZE;
      }
      jpeg_read_raw_data(&info_, band, bandHeight);
    }
    jpeg_abort_decompress(&info_);
  }

  // Of the last photo decoded.
  bool progressive() const { return progressive_; }
  double megapixels() const { return double(info_.image_width) * info_.image_height / 1e6; }

 private:
  jpeg_decompress_struct info_{};
  jpeg_error_mgr errors_{};
  std::vector<std::uint8_t> planes_[4];
  std::vector<JSAMPROW> rows_[4];
  bool progressive_ = false;
};

}  // namespace photo_scorer
