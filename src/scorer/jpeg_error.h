// The texts of JPEG decoding failures, in their three classes.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

// The input ends before the end-of-image marker, outside compressed scan data.
inline Error unexpectedEof() { return Error("unexpected EOF"); }

// Malformed data.
inline Error invalidJpeg(std::string_view detail) {
  return Error("invalid JPEG format: " + std::string(detail));
}

// Well-formed data using a feature this decoder does not handle.
inline Error unsupportedJpeg(std::string_view detail) {
  return Error("unsupported JPEG feature: " + std::string(detail));
}
