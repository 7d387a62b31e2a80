// Folders made by UTF-8 paths, with every missing parent, and the folder part of a
// path. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// The folder part of `path`: everything before its last separator ("/"; on
// Windows "\" too), cleaned ("a//b/../c" gives "a/c"); "." for a bare file name,
// the root ("/", "C:\") for a file in the root.
std::string directoryOf(std::string_view path);

// Creates `directory` and each missing parent with permission bits `mode`, less the
// process's file-creation mask on Linux; on Windows a new folder takes its access
// rules from its parent and the bits are not used. A directory that exists already
// is success; a failure reads "mkdir <path>: <reason>" with the path that could not
// be made.
Status makeDirectories(const std::string& directory, unsigned mode);

}  // namespace photo_scorer
