/*
 * Names the score cache file of a model from a hash of the model's contents, in a folder the
 * caller gives.
 */
#include "client/model_cache.h"

#include "common/common.h"
#include "platform/platform.h"
#include "scorer/scorer.h"

namespace photo_scorer {

std::string defaultCacheFolder() {
  // Without a user cache folder, a relative one under the working directory serves.
  return userCacheFolder("photo-scorer").value_or("photo-scorer-cache");
}

Result<std::string> modelCachePath(const std::string& folder, const std::string& modelPath) {
  auto hash = modelFileHash(modelPath);
  if (!hash) return std::unexpected(hash.error());
  return modelCacheFile(folder, *hash);
}

std::string modelCacheFile(const std::string& folder, std::string_view hash) {
  return pathInFolder(folder, "scores-" + std::string(hash) + "-upright.sqlite");
}

}  // namespace photo_scorer
