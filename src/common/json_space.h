// The white space of JSON: space, tab, line feed and carriage return, and nothing
// else (no form feed, no vertical tab, nothing outside ASCII).
#pragma once

#include <string_view>

namespace photo_scorer {

constexpr bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `text` without the JSON white space at its end. A parser's raw token of a
// number or a string runs on to the next structural character, spaces included.
constexpr std::string_view trimJsonSpaceAtEnd(std::string_view text) {
  while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace photo_scorer
