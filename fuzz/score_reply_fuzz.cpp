// Writing a reply in pieces: a text cut wherever jsonStringCut allows escapes, piece
// by piece, to exactly what it escapes to whole, under both escapings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wire/wire.h"

namespace photo_scorer {

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (JsonEscaping escaping : {JsonEscaping::kHtmlSafe, JsonEscaping::kMinimal}) {
    std::string whole;
    appendJsonStringText(whole, text, escaping);
    // Every position of a short text; about 64 spread over a long one.
    const std::size_t step = text.size() / 64 + 1;
    for (std::size_t wanted = 0; wanted <= text.size(); wanted += step) {
      const std::size_t cut = jsonStringCut(text, wanted);
      if (cut < wanted || cut > text.size()) std::abort();
      std::string pieces;
      appendJsonStringText(pieces, text.substr(0, cut), escaping);
      appendJsonStringText(pieces, text.substr(cut), escaping);
      if (pieces != whole) std::abort();
    }
  }
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
