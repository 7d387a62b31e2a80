// Creating the folder of the cache file with every missing parent.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// The folder part of `path`: everything before its last "/", cleaned ("a//b/../c"
// gives "a/c"); "." for a bare file name, "/" for a file in the root.
std::string directoryOf(std::string_view path);

// Creates `directory` and each missing parent with permission bits `mode` (less
// the process's file-creation mask). A directory that exists already is success;
// a failure reads "mkdir <path>: <reason>" with the path that could not be made.
Status makeDirectories(const std::string& directory, mode_t mode);

}  // namespace photo_scorer
