/*
 * Walks the text once, copying whole UTF-8 sequences, replacing invalid bytes one at a time and
 * escaping what JSON does not allow raw.
 */
#include "client/json_text.h"

#include <cstdint>

#include "common/hex_digits.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    // Unsigned, since in a signed char the bytes from 0x80 up would be negative.
    auto c = static_cast<std::uint8_t>(text[i]);
    if (c >= 0x80) {
      std::size_t length = utf8SequenceLength(text, i);
      if (length == 0) {
        out.append(kReplacement);
        // Moves on by one byte only, so valid text right after a bad byte is kept.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u");
          appendHexDigits(out, c, 4);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

}  // namespace photo_scorer
