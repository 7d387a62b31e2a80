/*
 * Asks Windows for the executable's path, doubling the buffer until the path fits.
 */
#include <windows.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/running_program.h"

namespace photo_scorer {

std::string runningProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    // A length equal to the buffer's size means the path was cut short.
    if (length < path.size()) {
      path.resize(length);
      return utf8FromPath(std::filesystem::path(path));
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace photo_scorer
