#include <string_view>
#include <utility>

#include "common/common.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// The escapes of the ASCII bytes under `escaping`, as JsonEscaping describes them.
constexpr AsciiEscapes jsonAscii(JsonEscaping escaping) {
  AsciiEscapes escapes;
  for (unsigned char c = 0; c < 0x20; ++c) escapes.setNumeric(c, "\\u", 4);
  constexpr std::pair<char, std::string_view> kShared[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};
  for (auto [c, escape] : kShared) escapes.set(c, escape);
  if (escaping == JsonEscaping::kHtmlSafe) {
    escapes.set('\b', "\\b");
    escapes.set('\f', "\\f");
    for (char c : {'<', '>', '&'}) escapes.setNumeric(c, "\\u", 4);
  }
  return escapes;
}

struct MinimalJsonRules {
  static constexpr AsciiEscapes kAscii = jsonAscii(JsonEscaping::kMinimal);

  static void appendStrayByte(std::string& out, unsigned char) {
    appendUtf8(out, kReplacementCharacter);
  }

  static void appendCharacter(std::string& out, std::string_view sequence) { out += sequence; }
};

// Line and paragraph separator: valid in JSON strings, line ends in JavaScript.
bool isLineSeparator(char32_t codePoint) { return codePoint == 0x2028 || codePoint == 0x2029; }

struct HtmlSafeJsonRules {
  static constexpr AsciiEscapes kAscii = jsonAscii(JsonEscaping::kHtmlSafe);

  static void appendStrayByte(std::string& out, unsigned char) {
    appendHexEscape(out, "\\u", kReplacementCharacter, 4);
  }

  static void appendCharacter(std::string& out, std::string_view sequence) {
    if (const char32_t codePoint = decodeUtf8(sequence); isLineSeparator(codePoint)) {
      appendHexEscape(out, "\\u", codePoint, 4);
    } else {
      out += sequence;
    }
  }
};

}  // namespace

void appendJsonStringText(std::string& out, std::string_view text, JsonEscaping escaping) {
  if (escaping == JsonEscaping::kHtmlSafe) {
    appendEscaped<HtmlSafeJsonRules>(out, text);
  } else {
    appendEscaped<MinimalJsonRules>(out, text);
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
