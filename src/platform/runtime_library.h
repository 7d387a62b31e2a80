// A shared library loaded at run time, the functions found in it, and the default
// of a process environment variable that a library reads as it loads.
//
// loadLibrary, findLibraryFunction and unloadLibrary may be called from any thread;
// a failure's text is the system loader's own. setEnvironmentDefault changes the
// process environment, so it must run before other threads start.
#pragma once

#include <string>

#include "common/common.h"

namespace photo_scorer {

// A library loaded by loadLibrary, until unloadLibrary.
using LibraryHandle = void*;

// Loads the library at `path` with all its symbols resolved at once and kept out of
// the process's global namespace.
Result<LibraryHandle> loadLibrary(const std::string& path);

// The address of the function `name` in `library`.
Result<void*> findLibraryFunction(LibraryHandle library, const char* name);

void unloadLibrary(LibraryHandle library);

// Sets the environment variable `name` to `value` unless it is set already.
void setEnvironmentDefault(const char* name, const char* value);

}  // namespace photo_scorer
