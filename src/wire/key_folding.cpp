#include "wire/key_folding.h"

namespace photo_scorer {

namespace {

// Only two characters outside ASCII fold together with an ASCII letter: U+017F
// LATIN SMALL LETTER LONG S with "s" and U+212A KELVIN SIGN with "k". Every other
// non-ASCII character folds to non-ASCII ones and so can match no field name.
constexpr std::string_view kLongS = "\u017F";
constexpr std::string_view kKelvinSign = "\u212A";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool keyMatchesField(std::string_view key, std::string_view fieldName) {
  std::size_t pos = 0;
  for (char expected : fieldName) {
    if (pos == key.size()) return false;
    if (static_cast<unsigned char>(key[pos]) < 0x80) {
      if (lowerAscii(key[pos]) != expected) return false;
      ++pos;
    } else if (expected == 's' && key.substr(pos).starts_with(kLongS)) {
      pos += kLongS.size();
    } else if (expected == 'k' && key.substr(pos).starts_with(kKelvinSign)) {
      pos += kKelvinSign.size();
    } else {
      return false;
    }
  }
  return pos == key.size();
}

}  // namespace photo_scorer
