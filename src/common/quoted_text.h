// Quoting a text for a message, the way "%q" prints it: in double quotes, with
// backslash escapes for quotes, backslashes, control characters, invisible
// characters and bytes that are not UTF-8, so that a rejected value always
// prints on one readable line.
#pragma once

#include <string>
#include <string_view>

std::string quotedText(std::string_view text);
