// Quoting a text for a message, the way "%q" prints it: in double quotes, with
// backslash escapes for quotes, backslashes and anything that does not print.
#pragma once

#include <string>
#include <string_view>

std::string quoteText(std::string_view text);
