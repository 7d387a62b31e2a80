#include "cache/quoted_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its code
// point, or 0 when the first byte does not begin one (overlong forms and
// surrogates are not valid).
int decodeRune(std::string_view text, char32_t& rune) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  int length;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, rune = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, rune = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, rune = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < static_cast<std::size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    rune = (rune << 6) | (byte(i) & 0x3F);
  }
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
  return length;
}

// Code points outside ASCII that do not print: the C1 controls, the soft hyphen,
// the line and paragraph separators, the byte order mark.
bool printsOutsideAscii(char32_t rune) {
  return !(rune <= 0x9F || rune == 0xAD || rune == 0x2028 || rune == 0x2029 || rune == 0xFEFF);
}

void appendHex(std::string& out, const char* format, std::uint32_t value) {
  char buffer[16];
  int length = std::snprintf(buffer, sizeof buffer, format, value);
  out.append(buffer, length);
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.front());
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
            appendHex(out, "\\x%02x", c);
          } else {
            out += static_cast<char>(c);
          }
      }
      text.remove_prefix(1);
      continue;
    }
    char32_t rune = 0;
    int length = decodeRune(text, rune);
    if (length == 0) {
      appendHex(out, "\\x%02x", c);
      text.remove_prefix(1);
    } else {
      if (printsOutsideAscii(rune)) {
        out.append(text.substr(0, length));
      } else {
        appendHex(out, "\\u%04x", rune);
      }
      text.remove_prefix(length);
    }
  }
  out += '"';
  return out;
}
