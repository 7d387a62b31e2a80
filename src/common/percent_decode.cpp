/*
 * Decodes in a single pass and gives up at the first malformed escape, dropping what was decoded
 * before it.
 */
#include "common/percent_decode.h"

#include "common/hex_digits.h"

namespace photo_scorer {

std::expected<std::string, std::string_view> percentDecode(std::string_view text, PlusSign plus) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus == PlusSign::kSpace) {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else if (i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
               hexDigitValue(text[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
      // The loop's own increment steps over the third character.
      i += 2;
    } else {
      // substr stops at the end of the text, so "ab%4" yields "%4"; the view points into the
      // caller's text.
      return std::unexpected(text.substr(i, 3));
    }
  }
  return out;
}

}  // namespace photo_scorer
