/*
 * Builds the path from environment variables alone, without creating or checking the folder.
 */
#include <cstdlib>

#include "platform/user_folders.h"

namespace photo_scorer {

std::optional<std::string> userCacheFolder(std::string_view name) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // An empty or relative value falls through to HOME; "/c" with the name "app" gives "/c/app".
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/" + std::string(name);
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::string(home) + "/.cache/" + std::string(name);
  }
  return std::nullopt;
}

}  // namespace photo_scorer
