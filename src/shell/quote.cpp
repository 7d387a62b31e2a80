/*
 * Builds a quoted, printable form of arbitrary bytes in one pass from left to right. ASCII is
 * handled by a switch; from 0x80 up, decodeRune decides whether the bytes form a character, which
 * is copied or escaped whole, or a stray byte, which becomes a hex escape. The result is therefore
 * valid UTF-8 for any input.
 */
#include "shell/quote.h"

#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

// Length of the well-formed UTF-8 sequence at the start of `text` and its code
// point, or 0 when the bytes there are not one (overlong forms and surrogates
// included).
std::size_t decodeRune(std::string_view text, char32_t& rune) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char lead = byte(0);
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) {
    rune = (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && continuation(1) && continuation(2)) {
    rune = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    // E2 82 AC gives 0x20AC and passes; E0 80 80 gives 0, which fits in fewer bytes, and is
    // refused.
    if (rune < 0x800 || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
    rune = (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
           (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    if (rune < 0x10000 || rune > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// Code points above ASCII that are written as escapes: the C1 controls and the
// invisible format characters a reader could not see in a message.
bool printsAsEscape(char32_t rune) {
  // The first test covers only 0x80 to 0x9F, as the caller handles ASCII itself.
  return rune <= 0x9F || rune == 0xAD || rune == 0x2028 || rune == 0x2029 || rune == 0xFEFF;
}

void appendRuneEscape(std::string& out, char32_t rune) {
  int digits = rune > 0xFFFF ? 8 : 4;
  out += digits == 8 ? "\\U" : "\\u";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHexDigits[(rune >> shift) & 0xF];
}

}  // namespace

std::string quoteText(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    // Where plain char is signed, a byte from 0x80 up would be negative and pass the ASCII test
    // below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            appendHexByte(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    char32_t rune = 0;
    std::size_t length = decodeRune(text.substr(i), rune);
    // Advancing one byte lets the scan pick up again at the next good character: E2 82 41 becomes
    // \xe2\x82A.
    if (length == 0) {
      appendHexByte(out, c);
      ++i;
    } else if (printsAsEscape(rune)) {
      appendRuneEscape(out, rune);
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  out += '"';
  return out;
}
