#include "common/html_text.h"

#include <utility>

#include "common/text_escaping.h"

namespace photo_scorer {

namespace {

constexpr AsciiEscapes htmlAscii() {
  AsciiEscapes escapes;
  constexpr std::pair<char, std::string_view> kReferences[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&#34;"}, {'\'', "&#39;"}};
  for (auto [c, reference] : kReferences) escapes.set(c, reference);
  return escapes;
}

// Only markup characters are escaped: every byte from 0x80 on, UTF-8 or not, stays.
struct HtmlRules {
  static constexpr AsciiEscapes kAscii = htmlAscii();

  static void appendStrayByte(std::string& out, unsigned char byte) {
    out.push_back(static_cast<char>(byte));
  }

  static void appendCharacter(std::string& out, std::string_view sequence) { out += sequence; }
};

}  // namespace

std::string escapeHtml(std::string_view text) { return escapedText<HtmlRules>(text); }

}  // namespace photo_scorer
