// Decoding the base64 text of a photo: standard alphabet with padding, carriage
// returns and line feeds skipped, non-zero leftover bits in the last group accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace photo_scorer {

// The decoded bytes, or nothing when the text is not valid base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace photo_scorer
