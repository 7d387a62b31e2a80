// Encoding photo bytes as base64 text: standard alphabet, with padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace photo_scorer {

// Appends the encoding of `bytes` to `out`.
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace photo_scorer
