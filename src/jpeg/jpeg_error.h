// The texts of JPEG decoding failures, in their three classes.
//
// Kept wordings: callers, readers of the service's log and the tests match these
// texts exactly, so they never change, and neither do the details that the
// decoder and the marker walk give with them ("missing SOI marker", "short
// Huffman data" and the others).
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// The input ends before the end-of-image marker, outside compressed scan data.
inline constexpr char kUnexpectedEof[] = "unexpected EOF";
// Malformed data: the prefix of a detail.
inline constexpr char kInvalidJpeg[] = "invalid JPEG format: ";
// Well-formed data using a feature this decoder does not handle: the prefix of a detail.
inline constexpr char kUnsupportedJpeg[] = "unsupported JPEG feature: ";

inline Error unexpectedEof() { return Error(kUnexpectedEof); }

inline Error invalidJpeg(std::string_view detail) {
  return Error(kInvalidJpeg + std::string(detail));
}

inline Error unsupportedJpeg(std::string_view detail) {
  return Error(kUnsupportedJpeg + std::string(detail));
}

}  // namespace photo_scorer
