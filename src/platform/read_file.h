// Reading whole files into memory, with errors in the system's words
// ("No such file or directory") for the caller to put in context.
#pragma once

#include <string>

#include "common/common.h"

namespace photo_scorer {

// Reads from `fd`, from where it stands to its end; the descriptor stays open. A
// regular file is read straight into a buffer of its size, and anything longer or of
// unknown size (a pipe) grows the buffer as it comes.
Result<std::string> readToEnd(int fd);

// The whole content of the file at `path`.
Result<std::string> readFile(const std::string& path);

}  // namespace photo_scorer
