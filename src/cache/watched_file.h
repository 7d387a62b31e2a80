// The cache file that the connections have open, told apart from a file that has
// since taken its place at the same name (or from no file at all) by its identity
// (its device and inode number on Linux). Reads only the file system: any thread
// may call these.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace photo_scorer {

// The identity of the file at `fileName`, links followed; none when nothing is
// there or it cannot be looked at.
std::optional<FileIdentity> fileIdentityAt(const std::string& fileName);

struct WatchedFile {
  // The full name SQLite opened, so that a relative or URI name reads the same.
  std::string fileName;
  FileIdentity identity;
};

// The file of `db`'s main database and its identity now; none for an in-memory or
// temporary database, and none when the name finds no file (a VFS that keeps its
// pages elsewhere), since nothing there can be replaced.
std::optional<WatchedFile> watchedFileOf(sqlite3* db);

}  // namespace photo_scorer
