/*
 * Ids are read into memory, filtered there against the file system, and only then deleted and
 * reported, so a dry run differs just in its open mode and the skipped delete.
 */
#include "client/cache_pruning.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "client/sqlite_file.h"

namespace photo_scorer {

bool photoDeleted(const std::string& id) {
  // An embedded NUL would cut the path short at c_str(), testing some other file.
  if (!id.starts_with('/') || id.find('\0') != std::string::npos) return false;
  struct stat status {};
  // lstat does not follow links, so a dangling link still counts as present; errors other than
  // ENOENT, such as EACCES, keep the row.
  if (lstat(id.c_str(), &status) == 0 || errno != ENOENT) return false;
  std::size_t slash = id.find_last_of('/');
  // "/a.jpg" gives "/", "/p/a.jpg" gives "/p".
  std::string folder = id.substr(0, slash == 0 ? 1 : slash);
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Result<std::size_t> pruneScoreCache(const std::string& cacheFile, bool dryRun,
                                    const std::function<void(const std::string&)>& found) {
  struct stat status {};
  if (stat(cacheFile.c_str(), &status) != 0) {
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
  // Reached only once any deletion has succeeded, so a failed run reports no ids.
  for (const std::string& id : *ids) found(id);
  return ids->size();
}

}  // namespace photo_scorer
