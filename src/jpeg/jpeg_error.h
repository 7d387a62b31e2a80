// JPEG decoding failures, in their three classes. Their texts, and the details that
// the decoder and the marker walk give with them, are in common/log_lines.h.
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

inline Error unexpectedEof() { return Error(kUnexpectedEof); }

inline Error invalidJpeg(std::string_view detail) {
  return Error(kInvalidJpeg + std::string(detail));
}

inline Error unsupportedJpeg(std::string_view detail) {
  return Error(kUnsupportedJpeg + std::string(detail));
}

}  // namespace photo_scorer
