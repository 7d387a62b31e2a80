// Test names for parameterised cases whose parameter is a text with bytes a
// test name cannot hold: letters and digits stay, the usual punctuation becomes
// a word and any other byte its hex value, each after an underscore.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace photo_scorer {

inline std::string readableTestName(std::string_view text) {
  static constexpr std::pair<char, std::string_view> kWords[] = {
      {' ', "space"}, {'\r', "cr"},   {'\n', "lf"},   {'\t', "tab"}, {'=', "eq"},
      {'+', "plus"},  {'-', "minus"}, {'/', "slash"}, {'.', "dot"},  {'_', "underscore"},
      {'"', "quote"}, {'<', "lt"},    {'>', "gt"},    {'&', "amp"},  {'\\', "backslash"},
  };
  if (text.empty()) return "empty";
  std::string name;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
      continue;
    }
    name += '_';
    auto word = std::find_if(std::begin(kWords), std::end(kWords),
                             [c](const auto& entry) { return entry.first == c; });
    if (word != std::end(kWords)) {
      name += word->second;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02x", static_cast<unsigned char>(c));
      name += hex;
    }
  }
  return name;
}

}  // namespace photo_scorer
