// Reading a signed 64-bit integer literal as users write it on the command line:
// decimal, "0x"/"0X" hexadecimal, "0o"/"0O" or a bare leading "0" for octal,
// "0b"/"0B" binary, an optional sign, and underscores between digits.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/error.h"

namespace photo_scorer {

// The value, or the error "parse error" (not a literal) or "value out of range";
// kept wordings, which end the option error line of "--port".
Result<std::int64_t> parseIntLiteral(std::string_view text);

}  // namespace photo_scorer
