#include <array>
#include <cstdint>
#include <utility>

#include "common/common.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr std::size_t columnOf(JsonEscaping escaping) { return static_cast<std::size_t>(escaping); }

// How an ASCII byte is written: as itself, as "\u00NN", or as a backslash and
// the letter the table holds.
constexpr char kItself = 0;
constexpr char kNumeric = 1;

// The escape of each ASCII byte under each escaping, indexed by JsonEscaping.
constexpr auto kAsciiEscapes = [] {
  constexpr std::size_t kHtmlSafe = columnOf(JsonEscaping::kHtmlSafe);
  std::array<std::array<char, 2>, 0x80> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = {kNumeric, kNumeric};
  constexpr std::pair<char, char> kShared[] = {
      {'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
  for (auto [c, letter] : kShared) table[static_cast<std::size_t>(c)] = {letter, letter};
  table['\b'][kHtmlSafe] = 'b';
  table['\f'][kHtmlSafe] = 'f';
  for (char c : {'<', '>', '&'}) table[static_cast<std::size_t>(c)][kHtmlSafe] = kNumeric;
  return table;
}();

void appendUnicodeEscape(std::string& out, char32_t codePoint) {
  out += "\\u";
  appendHexDigits(out, codePoint, 4);
}

void appendAscii(std::string& out, unsigned char byte, std::size_t column) {
  const char escape = kAsciiEscapes[byte][column];
  if (escape == kItself) {
    out.push_back(static_cast<char>(byte));
  } else if (escape == kNumeric) {
    appendUnicodeEscape(out, byte);
  } else {
    out.push_back('\\');
    out.push_back(escape);
  }
}

// The end of the run from `pos` on of ASCII bytes that are written as themselves.
std::size_t plainAsciiRunEnd(std::string_view text, std::size_t pos, std::size_t column) {
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80 || kAsciiEscapes[byte][column] != kItself) break;
    ++pos;
  }
  return pos;
}

// Line and paragraph separator: valid in JSON strings, line ends in JavaScript.
bool isLineSeparator(char32_t codePoint) { return codePoint == 0x2028 || codePoint == 0x2029; }

}  // namespace

void appendJsonStringText(std::string& out, std::string_view text, JsonEscaping escaping) {
  const std::size_t column = columnOf(escaping);
  const bool htmlSafe = escaping == JsonEscaping::kHtmlSafe;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // Most texts are plain ASCII throughout: they go in one append per run.
      const std::size_t runEnd = plainAsciiRunEnd(text, pos, column);
      if (runEnd == pos) {
        appendAscii(out, byte, column);
        ++pos;
      } else {
        out.append(text, pos, runEnd - pos);
        pos = runEnd;
      }
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, pos);
    if (length == 0) {
      if (htmlSafe) {
        appendUnicodeEscape(out, kReplacementCharacter);
      } else {
        appendUtf8(out, kReplacementCharacter);
      }
      ++pos;
      continue;
    }
    const std::string_view sequence = text.substr(pos, length);
    pos += length;
    if (htmlSafe) {
      if (const char32_t codePoint = decodeUtf8(sequence); isLineSeparator(codePoint)) {
        appendUnicodeEscape(out, codePoint);
        continue;
      }
    }
    out += sequence;
  }
}

void appendJsonString(std::string& out, std::string_view text, JsonEscaping escaping) {
  out.push_back('"');
  appendJsonStringText(out, text, escaping);
  out.push_back('"');
}

std::size_t jsonStringCut(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  // A byte that continues no sequence begins one or stands alone; so does one after
  // three continuation bytes, which no well-formed sequence can hold before it.
  const auto continues = [&](std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (pos < text.size() && continues(pos) &&
         !(pos >= 3 && continues(pos - 1) && continues(pos - 2) && continues(pos - 3))) {
    ++pos;
  }
  return pos;
}

}  // namespace photo_scorer
