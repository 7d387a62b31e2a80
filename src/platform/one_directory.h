// The one step of making folders that differs from one system to another, inside
// the platform folder: a single folder made. Any thread may call this.
#pragma once

#include <string>

namespace photo_scorer {

// Makes the folder `path`, whose parent must exist, with permission bits
// `permissions` less the process's file-creation mask on Linux; on Windows a new
// folder takes its access rules from its parent and the bits are not used. 0, or
// -1 with errno set (EEXIST when something is there already).
int makeOneDirectory(const std::string& path, unsigned permissions);

}  // namespace photo_scorer
