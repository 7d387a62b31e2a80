/*
 * Builds a file link byte by byte, so even a path that is not valid UTF-8 decodes back unchanged.
 */
#include "common/common.h"
#include "contact_sheet/contact_sheet.h"

namespace photo_scorer {

std::string fileUrl(std::string_view path) {
  std::string url = "file://";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                 (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                 c == '/';
    if (plain) {
      url += c;
    } else {
      // "%" itself is not plain, so a name holding "a%20b" becomes "a%2520b" and is not mistaken
      // for "a b".
      url += '%';
      appendHexDigits(url, byte, 2, HexLetters::kUpper);
    }
  }
  return url;
}

}  // namespace photo_scorer
