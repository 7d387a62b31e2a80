// Which code points a quoted message shows as they are: letters, marks, numbers,
// punctuation and symbols (Unicode's general categories L, M, N, P and S) and the
// ASCII space. Other spaces, line and paragraph separators, format characters,
// controls, surrogates, private use and unassigned code points are not printable:
// a reader could not see them, or not tell them apart.
#pragma once

#include <string_view>

namespace photo_scorer {

bool isPrintable(char32_t codePoint);

// The version of Unicode whose categories the table follows.
std::string_view printableUnicodeVersion();

}  // namespace photo_scorer
