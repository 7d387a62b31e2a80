// The process's limit of open files: read, and raised as far as the system allows.
//
// Threads: openFileLimit may be called on any thread; raiseOpenFileLimit runs once
// at start-up, before serving.
#pragma once

#include <cstdint>

namespace photo_scorer {

// Raises the process's soft limit of open files to its hard limit, so that the
// connections can have as many descriptors as the system allows.
void raiseOpenFileLimit();

// The process's soft limit of open files; UINT64_MAX when it has none.
std::uint64_t openFileLimit();

}  // namespace photo_scorer
