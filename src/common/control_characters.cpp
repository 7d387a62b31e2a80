/*
 * Walks the text once from left to right, taking at each step one ASCII byte, one whole UTF-8
 * sequence or one stray byte, and appends it either as it is or as an escape.
 */
#include "common/control_characters.h"

#include "common/hex_digits.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

bool isC0OrDelete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool isC1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

void appendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  appendHexDigits(out, byte, 2);
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (isC0OrDelete(byte)) {
        appendByteEscape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++pos;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, pos);
    // Without a well-formed sequence here only this one byte is consumed, so a valid character
    // right after it is still recognized.
    if (length == 0) {
      if (isC1(byte)) {
        appendByteEscape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++pos;
      continue;
    }
    const std::string_view sequence = text.substr(pos, length);
    const char32_t codePoint = decodeUtf8(sequence);
    if (codePoint >= 0x80 && codePoint <= 0x9F) {
      out += "\\u00";
      appendHexDigits(out, static_cast<unsigned>(codePoint), 2);
    } else {
      out.append(sequence);
    }
    pos += length;
  }
  return out;
}

}  // namespace photo_scorer
