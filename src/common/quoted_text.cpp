#include "common/quoted_text.h"

#include <cstdint>

#include "common/utf8_sequence.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

// Code points above ASCII that are written as escapes: the C1 controls and the
// invisible format characters a reader could not see in a message. All lie in
// the Basic Multilingual Plane, so four hex digits always suffice.
bool printsAsEscape(char32_t rune) {
  return rune <= 0x9F || rune == 0xAD || rune == 0x2028 || rune == 0x2029 || rune == 0xFEFF;
}

void appendRuneEscape(std::string& out, char32_t rune) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(rune >> shift) & 0xF];
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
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
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      appendHexByte(out, c);
      ++i;
      continue;
    }
    std::string_view sequence = text.substr(i, length);
    if (char32_t rune = decodeUtf8(sequence); printsAsEscape(rune)) {
      appendRuneEscape(out, rune);
    } else {
      out += sequence;
    }
    i += length;
  }
  out += '"';
  return out;
}
