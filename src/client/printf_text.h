// printf-style formatting into a std::string (the compiler in use has no <format>).
#pragma once

#include <string>

namespace photo_scorer {

// Like snprintf, but the result is a string of whatever length it needs.
std::string printfText(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace photo_scorer
