/*
 * Wraps the dlopen family of calls, turning null results into errors that carry dlerror's text.
 */
#include "platform/runtime_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace photo_scorer {

namespace {

// The loader's text for its last failure.
Error loaderError() {
  // dlerror clears its text as it returns it, so it is called once and the result kept.
  const char* text = dlerror();
  return Error(text != nullptr ? text : "unknown dynamic loader error");
}

}  // namespace

Result<LibraryHandle> loadLibrary(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(loaderError());
  return library;
}

Result<void*> findLibraryFunction(LibraryHandle library, const char* name) {
  // Drops text left by an earlier failure, so that loaderError can only report this lookup's.
  dlerror();
  void* function = dlsym(library, name);
  if (function == nullptr) return std::unexpected(loaderError());
  return function;
}

void unloadLibrary(LibraryHandle library) { dlclose(library); }

void setEnvironmentDefault(const char* name, const char* value) {
  setenv(name, value, /*overwrite=*/0);
}

}  // namespace photo_scorer
