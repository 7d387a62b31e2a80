// JpegDecoder: decodes a JPEG held in memory with libjpeg-turbo's raw-data
// interface, handing the samples over band by band at their stored resolution:
// the library neither converts colours nor upsamples.
//
// Failures come back as values in the three classes of jpeg_error.h; the library's
// warnings about truncated or corrupt compressed data count as failures, so a
// damaged photo is never padded out and passed off as a good one.
//
// A decoder keeps the library's decompression object and its band buffers from one
// photo to the next (memory, never results). One decoder per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/error.h"
#include "scorer/decoded_image.h"
#include "scorer/jpeg_markers.h"

namespace photo_scorer {

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes `data`, whose headers `scanJpegMarkers` accepted as `structure`. A
  // photo with no pixels yields no bands.
  Status decode(std::span<const std::uint8_t> data, const JpegStructure& structure, BandSink& sink);

 private:
  struct Library;
  std::unique_ptr<Library> library_;
};

}  // namespace photo_scorer
