/*
 * Quotes a text by writing the two quote marks itself and leaving everything between them to
 * appendEscaped, which takes ASCII escapes from a table built at compile time and passes the rest
 * to the two functions of QuotedTextRules.
 */
#include "common/quoted_text.h"

#include <utility>

#include "common/printable.h"
#include "common/text_escaping.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

constexpr AsciiEscapes quotedAscii() {
  AsciiEscapes escapes;
  for (unsigned char c = 0; c < 0x20; ++c) escapes.setNumeric(c, "\\x", 2);
  escapes.setNumeric(0x7F, "\\x", 2);  // DEL shows nothing
  constexpr std::pair<char, std::string_view> kLetters[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\a', "\\a"}, {'\b', "\\b"}, {'\f', "\\f"},
      {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}, {'\v', "\\v"}};
  // Must come after the numeric escapes, since the last set wins: line feed goes from "\x0a" to
  // "\n".
  for (auto [c, escape] : kLetters) escapes.set(c, escape);
  return escapes;
}

struct QuotedTextRules {
  static constexpr AsciiEscapes kAscii = quotedAscii();

  static void appendStrayByte(std::string& out, unsigned char byte) {
    appendHexEscape(out, "\\x", byte, 2);
  }

  static void appendCharacter(std::string& out, std::string_view sequence) {
    const char32_t codePoint = decodeUtf8(sequence);
    if (isPrintable(codePoint)) {
      out += sequence;
    } else if (codePoint < 0x10000) {
      appendHexEscape(out, "\\u", codePoint, 4);
    } else {
      appendHexEscape(out, "\\U", codePoint, 8);
    }
  }
};

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out;
  out.push_back('"');
  appendEscaped<QuotedTextRules>(out, text);
  out.push_back('"');
  return out;
}

}  // namespace photo_scorer
