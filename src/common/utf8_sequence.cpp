#include "common/utf8_sequence.h"

#include <cstdint>
#include <cstring>

namespace photo_scorer {

std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byteAt(pos);
  if (lead < 0x80) return 1;
  std::size_t length;
  // The allowed range of the second byte depends on the lead byte; it is what rules
  // out overlong forms, surrogates and code points above U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  if (byteAt(pos + 1) < low || byteAt(pos + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byteAt(pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

char32_t decodeUtf8(std::string_view sequence) {
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  if (sequence.size() == 1) return byteAt(0);
  // The lead byte keeps 7 - length bits of the code point; every later byte adds 6.
  char32_t codePoint = byteAt(0) & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i)
    codePoint = (codePoint << 6) | (byteAt(i) & 0x3F);
  return codePoint;
}

std::size_t asciiRunEnd(std::string_view text, std::size_t pos) {
  // Eight bytes at a time: a word without high bits is all ASCII.
  while (text.size() - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    if ((word & 0x8080808080808080) != 0) break;
    pos += 8;
  }
  while (pos < text.size() && static_cast<std::uint8_t>(text[pos]) < 0x80) ++pos;
  return pos;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace photo_scorer
