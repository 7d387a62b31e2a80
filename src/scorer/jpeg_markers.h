// scanJpegMarkers: a walk over the marker structure of a JPEG file, before any
// decoding, that accepts or rejects the file by its headers alone.
//
// It checks every segment from SOI to EOI (frame type, precision, component count,
// sampling factors, colour model, frame size, the memory that decoding will hold,
// the number of scans, the Huffman tables each scan uses) and skips compressed
// scan data without decoding it, so a refusal costs no allocation however large
// the frame claims to be and no pass over scans however many the file repeats.
// Pure function of its input; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/error.h"
#include "scorer/decoded_image.h"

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

Result<JpegStructure> scanJpegMarkers(std::span<const std::uint8_t> data);

}  // namespace photo_scorer
