#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "photos/photos.h"
#include "photos/sqlite_file.h"
#include "platform/platform.h"

namespace photo_scorer {

bool photoDeleted(const std::string& id) {
  if (id.find('\0') != std::string::npos) return false;
  std::filesystem::path path = pathFromUtf8(id);
  if (!path.is_absolute()) return false;
  if (fileStatus(id, Links::kOwn) || errno != ENOENT) return false;
  std::optional<FileStatus> folder = fileStatus(utf8FromPath(path.parent_path()));
  return folder && folder->kind == FileKind::kDirectory;
}

Result<std::size_t> pruneScoreCache(const std::string& cacheFile, bool dryRun,
                                    const std::function<void(const std::string&)>& found) {
  if (!fileStatus(cacheFile)) {
    return fail("no score cache at '" + cacheFile + "': nothing to prune");
  }
  auto db = SqliteFile::open(cacheFile, dryRun ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                             "cannot prune the score cache '" + cacheFile + "': ");
  if (!db) return std::unexpected(db.error());
  auto ids = db->texts("SELECT lr_uuid FROM scores");
  if (!ids) return std::unexpected(ids.error());
  std::erase_if(*ids, [](const std::string& id) { return !photoDeleted(id); });
  // All the rows go in one transaction, or none.
  if (!dryRun && !ids->empty()) {
    if (Status deleted = db->runForEach("DELETE FROM scores WHERE lr_uuid = ?", *ids); !deleted) {
      return std::unexpected(deleted.error());
    }
  }
  for (const std::string& id : *ids) found(id);
  return ids->size();
}

}  // namespace photo_scorer
