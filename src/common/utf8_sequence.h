// Reading and writing single UTF-8 encoded characters, for the JSON reader and
// writer, which must turn malformed bytes into U+FFFD one byte at a time, and for
// quoting, which escapes them one byte at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace photo_scorer {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `text[pos]`,
// or 0 when that byte starts none: a stray continuation byte, a truncated sequence,
// an overlong form, a surrogate or a code point above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos);

// The code point of `sequence`, a well-formed sequence as measured by
// utf8SequenceLength.
char32_t decodeUtf8(std::string_view sequence);

// The end of the run of ASCII bytes that starts at `text[pos]`.
std::size_t asciiRunEnd(std::string_view text, std::size_t pos);

// Appends the UTF-8 encoding of `codePoint`, which must be a Unicode scalar value.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace photo_scorer
