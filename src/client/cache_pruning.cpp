#include "client/cache_pruning.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "client/sqlite_handles.h"

namespace photo_scorer {

namespace {

// How long pruning waits for a service that holds the file's lock.
constexpr int kBusyTimeoutMs = 5000;

Error databaseError(const std::string& cacheFile, sqlite3* db) {
  return Error("cannot prune the score cache '" + cacheFile + "': " + sqlite3_errmsg(db));
}

Result<Statement> prepare(sqlite3* db, const std::string& cacheFile, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(databaseError(cacheFile, db));
  }
  return Statement(statement);
}

Status execute(sqlite3* db, const std::string& cacheFile, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(databaseError(cacheFile, db));
  }
  return {};
}

// The ids of the rows whose photos were deleted.
Result<std::vector<std::string>> deletedPhotoIds(sqlite3* db, const std::string& cacheFile) {
  auto select = prepare(db, cacheFile, "SELECT lr_uuid FROM scores");
  if (!select) return std::unexpected(select.error());
  std::vector<std::string> ids;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select->get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select->get(), 0));
    std::string id(text != nullptr ? text : "",
                   static_cast<std::size_t>(sqlite3_column_bytes(select->get(), 0)));
    if (photoDeleted(id)) ids.push_back(std::move(id));
  }
  if (step != SQLITE_DONE) return std::unexpected(databaseError(cacheFile, db));
  return ids;
}

// Deletes the rows of `ids` in one transaction: all of them go, or none.
Status deleteRows(sqlite3* db, const std::string& cacheFile, const std::vector<std::string>& ids) {
  if (auto begun = execute(db, cacheFile, "BEGIN IMMEDIATE"); !begun) return begun;
  auto remove = prepare(db, cacheFile, "DELETE FROM scores WHERE lr_uuid = ?");
  if (!remove) {
    execute(db, cacheFile, "ROLLBACK");
    return std::unexpected(remove.error());
  }
  for (const std::string& id : ids) {
    sqlite3_bind_text(remove->get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    if (sqlite3_step(remove->get()) != SQLITE_DONE) {
      Error failed = databaseError(cacheFile, db);
      execute(db, cacheFile, "ROLLBACK");
      return std::unexpected(failed);
    }
    sqlite3_reset(remove->get());
  }
  return execute(db, cacheFile, "COMMIT");
}

}  // namespace

bool photoDeleted(const std::string& id) {
  if (!id.starts_with('/') || id.find('\0') != std::string::npos) return false;
  struct stat status {};
  if (lstat(id.c_str(), &status) == 0 || errno != ENOENT) return false;
  std::size_t slash = id.find_last_of('/');
  std::string folder = id.substr(0, slash == 0 ? 1 : slash);
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Result<std::size_t> pruneScoreCache(const std::string& cacheFile, bool dryRun,
                                    const std::function<void(const std::string&)>& found) {
  struct stat status {};
  if (stat(cacheFile.c_str(), &status) != 0) {
    return fail("no score cache at '" + cacheFile + "': nothing to prune");
  }
  sqlite3* raw = nullptr;
  int flags = dryRun ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int opened = sqlite3_open_v2(cacheFile.c_str(), &raw, flags, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) return std::unexpected(databaseError(cacheFile, db.get()));
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  auto ids = deletedPhotoIds(db.get(), cacheFile);
  if (!ids) return std::unexpected(ids.error());
  if (!dryRun && !ids->empty()) {
    if (auto deleted = deleteRows(db.get(), cacheFile, *ids); !deleted) {
      return std::unexpected(deleted.error());
    }
  }
  for (const std::string& id : *ids) found(id);
  return ids->size();
}

}  // namespace photo_scorer
