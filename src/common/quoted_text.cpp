#include "common/quoted_text.h"

#include <array>
#include <utility>

#include "common/hex_digits.h"
#include "common/printable.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

// How an ASCII byte is written: as itself, as a numeric escape, or as a
// backslash and the letter the table holds.
constexpr char kItself = 0;
constexpr char kNumeric = 1;

// The escape of each ASCII byte under each set of rules, indexed by QuoteRules.
constexpr auto kAsciiEscapes = [] {
  constexpr auto kMessage = static_cast<std::size_t>(QuoteRules::kMessage);
  constexpr auto kJson = static_cast<std::size_t>(QuoteRules::kJson);
  std::array<std::array<char, 2>, 0x80> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = {kNumeric, kNumeric};
  table[0x7F][kMessage] = kNumeric;  // DEL shows nothing in a message
  for (char c : {'<', '>', '&'}) table[static_cast<std::size_t>(c)][kJson] = kNumeric;
  constexpr std::pair<char, char> kShared[] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                               {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};
  for (auto [c, letter] : kShared) table[static_cast<std::size_t>(c)] = {letter, letter};
  table['\a'][kMessage] = 'a';
  table['\v'][kMessage] = 'v';
  return table;
}();

void appendAscii(std::string& out, unsigned char byte, QuoteRules rules) {
  const char escape = kAsciiEscapes[byte][static_cast<std::size_t>(rules)];
  if (escape == kItself) {
    out.push_back(static_cast<char>(byte));
  } else if (escape != kNumeric) {
    out.push_back('\\');
    out.push_back(escape);
  } else if (rules == QuoteRules::kMessage) {
    out += "\\x";
    appendHexDigits(out, byte, 2);
  } else {
    out += "\\u";
    appendHexDigits(out, byte, 4);
  }
}

// The end of the run from `pos` on of ASCII bytes that are written as themselves.
std::size_t plainAsciiRunEnd(std::string_view text, std::size_t pos, QuoteRules rules) {
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80 || kAsciiEscapes[byte][static_cast<std::size_t>(rules)] != kItself) break;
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

bool showsAsItself(char32_t codePoint, QuoteRules rules) {
  if (rules == QuoteRules::kMessage) return isPrintable(codePoint);
  return codePoint != 0x2028 && codePoint != 0x2029;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text, QuoteRules rules) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // Most texts are plain ASCII throughout: they go in one append per run.
      const std::size_t runEnd = plainAsciiRunEnd(text, pos, rules);
      if (runEnd == pos) {
        appendAscii(out, byte, rules);
        ++pos;
      } else {
        out.append(text, pos, runEnd - pos);
        pos = runEnd;
      }
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, pos);
    if (length == 0) {
      if (rules == QuoteRules::kMessage) {
        out += "\\x";
        appendHexDigits(out, byte, 2);
      } else {
        appendCodePointEscape(out, kReplacementCharacter);
      }
      ++pos;
      continue;
    }
    const std::string_view sequence = text.substr(pos, length);
    if (const char32_t codePoint = decodeUtf8(sequence); showsAsItself(codePoint, rules)) {
      out += sequence;
    } else {
      appendCodePointEscape(out, codePoint);
    }
    pos += length;
  }
  out.push_back('"');
}

std::string quotedText(std::string_view text) {
  std::string out;
  appendQuoted(out, text, QuoteRules::kMessage);
  return out;
}

}  // namespace photo_scorer
