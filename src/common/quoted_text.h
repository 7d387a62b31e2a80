// Quoting a text in double quotes with backslash escapes, by the rules of one of
// two readers:
//   - a message: quotes, backslashes, control characters,
//     code points that are not printable (common/printable.h) and bytes that are
//     not UTF-8 are escaped, so that a rejected value always prints on one
//     readable line. Below U+0080 a numeric escape is "\xNN", above it "\uNNNN"
//     or "\UNNNNNNNN"; a byte that is not UTF-8 is "\xNN".
//   - a JSON string: quotes, backslashes and control characters are escaped,
//     and so are "<", ">" and "&" (the text can be embedded in HTML) and U+2028
//     and U+2029 (it stays valid JavaScript); a numeric escape is "\u00NN", and
//     each byte that is not UTF-8 becomes "\ufffd", so the result is always UTF-8.
// Both write quotes, backslashes, backspace, form feed, line feed, carriage
// return and tab as a backslash and one letter; messages also \a and \v.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

enum class QuoteRules { kMessage, kJson };

// Appends `text` in double quotes, escaped by `rules`.
void appendQuoted(std::string& out, std::string_view text, QuoteRules rules);

// `text` quoted for a message.
std::string quotedText(std::string_view text);

}  // namespace photo_scorer
