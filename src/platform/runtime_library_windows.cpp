#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/runtime_library.h"

namespace photo_scorer {

namespace {

// The system's text for `code`, in UTF-8, without its closing ".\r\n".
std::string systemText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "system error " + std::to_string(code);
  std::wstring wide(text, length);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
    wide.pop_back();
  }
  if (!wide.empty() && wide.back() == L'.') wide.pop_back();
  return utf8FromPath(wide);
}

// The file a loaded library came from, in UTF-8.
std::string libraryPath(HMODULE library) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(library, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "library";
    if (length < path.size()) {
      path.resize(length);
      return utf8FromPath(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

// A library named by a path is loaded with its own folder searched first for the
// libraries it needs in turn (ONNX Runtime's beside it); that search needs an
// absolute path. A bare name is looked for where the system looks for libraries.
Result<LibraryHandle> loadLibrary(const std::string& path) {
  std::filesystem::path name = pathFromUtf8(path);
  HMODULE library = nullptr;
  if (name.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(name, ignored);
    if (absolute.empty()) absolute = name;
    library = LoadLibraryExW(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  } else {
    library = LoadLibraryExW(name.c_str(), nullptr, 0);
  }
  if (library == nullptr) return fail(path + ": " + systemText(GetLastError()));
  return reinterpret_cast<LibraryHandle>(library);
}

Result<void*> findLibraryFunction(LibraryHandle library, const char* name) {
  auto module = static_cast<HMODULE>(library);
  FARPROC function = GetProcAddress(module, name);
  if (function == nullptr) {
    DWORD code = GetLastError();
    return fail(libraryPath(module) + ": " + systemText(code) + ": " + name);
  }
  return reinterpret_cast<void*>(function);
}

void unloadLibrary(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

// The C library keeps a copy of the environment of its own, which libraries built
// on it read, beside the process's, which the system's calls read: both are set.
void setEnvironmentDefault(const char* name, const char* value) {
  if (std::getenv(name) != nullptr || GetEnvironmentVariableA(name, nullptr, 0) != 0) return;
  _putenv_s(name, value);
  SetEnvironmentVariableA(name, value);
}

}  // namespace photo_scorer
