/*
 * Reads the wide environment, so characters outside the ANSI code page survive.
 */
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/user_folders.h"

namespace photo_scorer {

std::optional<std::string> userCacheFolder(std::string_view name) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || *local == L'\0') return std::nullopt;
  std::string folder = utf8FromPath(std::filesystem::path(local));
  if (!folder.ends_with('\\') && !folder.ends_with('/')) folder += '\\';
  return folder + std::string(name);
}

}  // namespace photo_scorer
