/*
 * Removes from the score cache the rows whose photo has been deleted from disk. pruneScoreCache
 * reads the ids, keeps those that photoDeleted confirms, removes them unless it is a dry run, and
 * closes the cache before reporting them.
 */
#include <cerrno>
#include <filesystem>
#include <vector>

#include "cache/cache.h"
#include "photos/photos.h"
#include "platform/platform.h"

namespace photo_scorer {

bool photoDeleted(const std::string& id) {
  // System calls stop at a NUL, so the check would look at a shorter path than the id.
  if (id.find('\0') != std::string::npos) return false;
  std::filesystem::path path = pathFromUtf8(id);
  if (!path.is_absolute()) return false;
  // The errno test must directly follow the failed call. Other errors, such as a denied
  // permission, prove no deletion.
  if (fileStatus(id, Links::kOwn) || errno != ENOENT) return false;
  std::optional<FileStatus> folder = fileStatus(utf8FromPath(path.parent_path()));
  return folder && folder->kind == FileKind::kDirectory;
}

Result<std::size_t> pruneScoreCache(const std::string& cacheFile, bool dryRun,
                                    const std::function<void(const std::string&)>& found) {
  auto cache = CacheToPrune::open(cacheFile, dryRun);
  if (!cache) return std::unexpected(cache.error());
  auto ids = cache->ids();
  if (!ids) return std::unexpected(ids.error());
  std::erase_if(*ids, [](const std::string& id) { return !photoDeleted(id); });
  if (!dryRun && !ids->empty()) {
    if (Status removed = cache->remove(*ids); !removed) return std::unexpected(removed.error());
  }
  if (Status closed = cache->close(); !closed) return std::unexpected(closed.error());
  // Reported only after removal and closing succeeded, so a caller never hears of ids from a
  // failed run.
  for (const std::string& id : *ids) found(id);
  return ids->size();
}

}  // namespace photo_scorer
