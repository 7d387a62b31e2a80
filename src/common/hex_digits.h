// Hexadecimal digits, written and read: the escapes of messages, JSON texts and
// URLs, and the bytes of photo ids that are not UTF-8, all spell bytes this way.
#pragma once

#include <cstdint>
#include <string>

namespace photo_scorer {

enum class HexLetters { kLower, kUpper };

// The hex digit of `value`, 0 to 15.
constexpr char hexDigit(std::uint32_t value, HexLetters letters = HexLetters::kLower) {
  return (letters == HexLetters::kLower ? "0123456789abcdef" : "0123456789ABCDEF")[value];
}

// Appends the `count` lowest hex digits of `value`, the most significant first.
inline void appendHexDigits(std::string& out, std::uint32_t value, int count,
                            HexLetters letters = HexLetters::kLower) {
  for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
    out.push_back(hexDigit((value >> shift) & 0xF, letters));
}

// The value of the hex digit `c`, in either case, or -1 when it is none.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace photo_scorer
