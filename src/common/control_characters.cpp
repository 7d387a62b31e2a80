#include "common/control_characters.h"

#include "common/text_escaping.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

constexpr AsciiEscapes controlAscii() {
  AsciiEscapes escapes;
  for (unsigned char c = 0; c < 0x20; ++c) escapes.setNumeric(c, "\\x", 2);
  escapes.setNumeric(0x7F, "\\x", 2);
  return escapes;
}

struct ControlCharacterRules {
  static constexpr AsciiEscapes kAscii = controlAscii();

  // Only a byte of the C1 range, which an 8-bit terminal obeys, is escaped.
  static void appendStrayByte(std::string& out, unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
      appendHexEscape(out, "\\x", byte, 2);
    } else {
      out += static_cast<char>(byte);
    }
  }

  static void appendCharacter(std::string& out, std::string_view sequence) {
    const char32_t codePoint = decodeUtf8(sequence);
    if (codePoint >= 0x80 && codePoint <= 0x9F) {
      appendHexEscape(out, "\\u00", codePoint, 2);
    } else {
      out.append(sequence);
    }
  }
};

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
  return escapedText<ControlCharacterRules>(text);
}

}  // namespace photo_scorer
