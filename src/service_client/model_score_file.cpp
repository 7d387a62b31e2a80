/*
 * Names the SQLite score file of a model after a hash of the model file's content, so that a
 * renamed or copied model still finds its scores.
 */
#include "common/common.h"
#include "platform/platform.h"
#include "scorer/scorer.h"
#include "service_client/service_client.h"

namespace photo_scorer {

std::string defaultCacheFolder() {
  return userCacheFolder("photo-scorer").value_or("photo-scorer-cache");
}

Result<std::string> modelScoreFilePath(const std::string& folder, const std::string& modelPath) {
  auto hash = modelFileHash(modelPath);
  // A model that cannot be hashed gives no path, only the error.
  if (!hash) return std::unexpected(hash.error());
  return modelScoreFileNamed(folder, *hash);
}

std::string modelScoreFileNamed(const std::string& folder, std::string_view hash) {
  return pathInFolder(folder, "scores-" + std::string(hash) + "-upright.sqlite");
}

}  // namespace photo_scorer
