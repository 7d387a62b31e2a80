// Folders made one at a time, by UTF-8 paths. Any thread may call this.
#pragma once

#include <string>

namespace photo_scorer {

// Makes the folder `path`, whose parent must exist, with permission bits
// `permissions` less the process's file-creation mask on Linux; on Windows a new
// folder takes its access rules from its parent and the bits are not used. 0, or
// -1 with errno set (EEXIST when something is there already).
int makeDirectory(const std::string& path, unsigned permissions);

}  // namespace photo_scorer
