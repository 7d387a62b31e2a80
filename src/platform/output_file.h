// Files the user names for the program's output, opened for writing by their UTF-8
// paths. Any thread may call this.
#pragma once

#include <cstdio>
#include <string>

namespace photo_scorer {

// Creates or empties the file at `path` and opens it for writing the bytes given, as
// they are (no line-ending translation on Windows). Null with errno set on failure.
std::FILE* openOutputFile(const std::string& path);

}  // namespace photo_scorer
