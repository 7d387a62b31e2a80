// Control characters made visible, for text that reaches a person's log or terminal:
// a photo id or an error text must not be able to start a line of its own or send
// the terminal a command.
//
// The rule: each byte of C0 (U+0000 to U+001F) and DEL (U+007F) becomes "\xNN"; each
// C1 control (U+0080 to U+009F), written in UTF-8, becomes "\u0080" to "\u009f"; a
// byte 0x80 to 0x9F that is not part of a well-formed UTF-8 sequence, which an 8-bit
// terminal would take as a C1 control, becomes "\xNN". Everything else stays as it
// is, printable UTF-8 and other bytes alike. A backslash is not escaped: ids on
// Windows are full of them, and a text without control characters must read exactly
// as it was sent. So "\x1b" in a line is either an escaped ESC or those four
// characters; what matters is that no control character gets through.
//
// Pure: any thread may call it.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

// `text` with its control characters escaped by the rule above; the same bytes when
// it holds none.
std::string escapeControlCharacters(std::string_view text);

}  // namespace photo_scorer
