#include "cache/watched_file.h"

namespace photo_scorer {

std::optional<FileIdentity> fileIdentityAt(const std::string& fileName) {
  std::optional<FileStatus> status = fileStatus(fileName);
  if (!status) return std::nullopt;
  return status->identity;
}

std::optional<WatchedFile> watchedFileOf(sqlite3* db) {
  // An empty name (or none) is SQLite's word for a database without a file.
  const char* name = sqlite3_db_filename(db, "main");
  if (name == nullptr || *name == '\0') return std::nullopt;
  std::string fileName(name);
  std::optional<FileIdentity> identity = fileIdentityAt(fileName);
  if (!identity) return std::nullopt;
  return WatchedFile{std::move(fileName), *identity};
}

}  // namespace photo_scorer
