// Quoting an option value for an error message ("%q"): in double quotes, with
// backslash escapes for quotes, backslashes, control characters and bytes that
// are not UTF-8, so a rejected value always prints on one readable line.
#pragma once

#include <string>
#include <string_view>

std::string quotedText(std::string_view text);
