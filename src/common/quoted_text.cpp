#include "common/quoted_text.h"

#include <array>
#include <utility>

#include "common/hex_digits.h"
#include "common/printable.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

// How an ASCII byte is written: as itself, as "\xNN", or as a backslash and the
// letter the table holds.
constexpr char kItself = 0;
constexpr char kNumeric = 1;

// The escape of each ASCII byte.
constexpr auto kAsciiEscapes = [] {
  std::array<char, 0x80> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = kNumeric;
  table[0x7F] = kNumeric;  // DEL shows nothing
  constexpr std::pair<char, char> kLetters[] = {{'"', '"'},  {'\\', '\\'}, {'\a', 'a'},
                                                {'\b', 'b'}, {'\f', 'f'},  {'\n', 'n'},
                                                {'\r', 'r'}, {'\t', 't'},  {'\v', 'v'}};
  for (auto [c, letter] : kLetters) table[static_cast<std::size_t>(c)] = letter;
  return table;
}();

void appendAscii(std::string& out, unsigned char byte) {
  const char escape = kAsciiEscapes[byte];
  if (escape == kItself) {
    out.push_back(static_cast<char>(byte));
  } else if (escape != kNumeric) {
    out.push_back('\\');
    out.push_back(escape);
  } else {
    out += "\\x";
    appendHexDigits(out, byte, 2);
  }
}

// The end of the run from `pos` on of ASCII bytes that are written as themselves.
std::size_t plainAsciiRunEnd(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80 || kAsciiEscapes[byte] != kItself) break;
    ++pos;
  }
  return pos;
}

// A code point from U+0080 on, written as an escape.
void appendCodePointEscape(std::string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += "\\u";
    appendHexDigits(out, codePoint, 4);
  } else {
    out += "\\U";
    appendHexDigits(out, codePoint, 8);
  }
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out;
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // Most texts are plain ASCII throughout: they go in one append per run.
      const std::size_t runEnd = plainAsciiRunEnd(text, pos);
      if (runEnd == pos) {
        appendAscii(out, byte);
        ++pos;
      } else {
        out.append(text, pos, runEnd - pos);
        pos = runEnd;
      }
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, pos);
    if (length == 0) {
      out += "\\x";
      appendHexDigits(out, byte, 2);
      ++pos;
      continue;
    }
    const std::string_view sequence = text.substr(pos, length);
    if (const char32_t codePoint = decodeUtf8(sequence); isPrintable(codePoint)) {
      out += sequence;
    } else {
      appendCodePointEscape(out, codePoint);
    }
    pos += length;
  }
  out.push_back('"');
  return out;
}

}  // namespace photo_scorer
