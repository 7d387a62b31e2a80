// Decoding "%XX" escapes in a URL's path or query. A query also reads "+" as a
// space; in a path "+" is an ordinary character.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace photo_scorer {

enum class PlusSign { kKept, kSpace };

// Decodes every "%XX" (hex digits in either case). A "%" not followed by two hex
// digits fails with the escape as written: the "%" and at most two bytes after it.
std::expected<std::string, std::string_view> percentDecode(std::string_view text, PlusSign plus);

}  // namespace photo_scorer
