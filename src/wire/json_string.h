// The text of JSON strings: where a string ends and what it stands for.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

// Returns the closing quotation mark of the string whose text starts at `text`
// (just after the opening mark), or nullptr when none comes before `end`.
const char* findClosingQuote(const char* text, const char* end);

// Whether `raw`, the text between the quotation marks, stands for itself: it holds
// no escape. (It must also be valid UTF-8 to be used as it is.)
bool hasNoEscape(std::string_view raw);

// Whether every backslash in `text`, a JSON text whose backslashes all lie inside
// strings, starts a well-formed escape: one of \" \\ \/ \b \f \n \r \t, or \u and
// four hexadecimal digits.
bool escapesAreWellFormed(std::string_view text);

// Appends what `raw`, the text between the quotation marks, stands for: escapes
// decoded (a surrogate pair gives one character, any other surrogate escape
// U+FFFD) and each byte that starts no well-formed UTF-8 sequence replaced by
// U+FFFD. Returns false when an escape is malformed.
bool decodeJsonString(std::string_view raw, std::string& out);

}  // namespace photo_scorer
