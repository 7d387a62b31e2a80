// Quoting a text for a message, in double quotes with backslash escapes, so that
// a rejected value always prints on one readable line. Quotes, backslashes, bell,
// backspace, form feed, line feed, carriage return, tab and vertical tab are a
// backslash and one letter; the other control characters and DEL are "\xNN"; a
// code point from U+0080 on that is not printable (common/printable.h) is
// "\uNNNN" or "\UNNNNNNNN"; and a byte that is not UTF-8 is "\xNN".
// Pure: any thread may call it.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

// `text` quoted for a message.
std::string quotedText(std::string_view text);

}  // namespace photo_scorer
