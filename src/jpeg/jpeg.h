// jpeg: JPEG files held in memory, accepted or refused by their headers, then
// decoded into planes of samples at their stored resolution: colours are neither
// converted nor upsampled. decoded_image.h describes what the decoder gives.
// Failures come back as values in the three classes of jpeg_error.h, whose texts
// never change.
//
// Threads: scanJpegMarkers is a pure function, safe from any number of threads at
// once. A JpegDecoder belongs to one thread at a time; keep one per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/common.h"
#include "jpeg/decoded_image.h"

namespace photo_scorer {

// The longest side the decoding library handles.
inline constexpr int kMaxFrameSide = 65500;

struct JpegStructure {
  // Kind, size and plane ratios of the photo the file holds.
  DecodedLayout layout;
  // Bytes of the file up to and including its end-of-image marker, or all of
  // them when the input ends inside compressed scan data.
  std::size_t length = 0;
  // The input ends inside compressed scan data, before the end-of-image marker:
  // only decoding tells whether the scan itself was cut short.
  bool endsInScanData = false;
};

// A walk over the marker structure of a JPEG file, before any decoding, that
// accepts or rejects the file by its headers alone.
//
// It checks every segment from SOI to EOI (frame type, precision, component count,
// sampling factors, colour model, frame size, the memory that decoding will hold,
// the number of scans, the Huffman tables each scan uses) and skips compressed
// scan data without decoding it, so a refusal costs no allocation however large
// the frame claims to be and no pass over scans however many the file repeats.
Result<JpegStructure> scanJpegMarkers(std::span<const std::uint8_t> data);

// JpegDecoder: decodes a JPEG held in memory with libjpeg-turbo's raw-data
// interface, handing the samples over band by band at their stored resolution.
//
// The library's warnings about truncated or corrupt compressed data count as
// failures, so a damaged photo is never padded out and passed off as a good one.
//
// A decoder keeps the library's decompression object and its band buffers from one
// photo to the next (memory, never results).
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
