#include "client/model_cache.h"

#include <cstdlib>

#include "common/common.h"
#include "scorer/scorer.h"

namespace photo_scorer {

std::string defaultCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/photo-scorer";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.cache/photo-scorer";
  return "photo-scorer-cache";
}

Result<std::string> modelCachePath(const std::string& folder, const std::string& modelPath) {
  auto hash = modelFileHash(modelPath);
  if (!hash) return std::unexpected(hash.error());
  return modelCacheFile(folder, *hash);
}

std::string modelCacheFile(const std::string& folder, std::string_view hash) {
  return folder + "/scores-" + std::string(hash) + "-upright.sqlite";
}

}  // namespace photo_scorer
