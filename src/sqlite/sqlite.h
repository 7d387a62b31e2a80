// sqlite: what the programs' SQLite files share: how long a connection waits for
// another's lock, statements finalized or reset when they go away, and SqliteFile,
// a connection the client opens itself (its file of photo contents, its thumbnails,
// a score cache to prune), released when it goes away, whose every error names the
// file as its owner chose.
//
// An SqliteFile belongs to one thread at a time.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// How long a call waits for a lock that another connection holds before it fails
// with SQLITE_BUSY.
inline constexpr int kBusyTimeoutMs = 5000;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
// A prepared statement, finalized when it goes away.
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct StatementReset {
  void operator()(sqlite3_stmt* statement) const {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};
// A kept statement in use by one call, reset however the call ends. That ends its
// read of the file, and so releases its lock, where finalizing it would; the bound
// values, which may point into the caller's text, are forgotten too.
using StatementInUse = std::unique_ptr<sqlite3_stmt, StatementReset>;

class SqliteFile {
 public:
  // Opens the file at `path` with the sqlite3_open_v2 `flags`; a call waits up to
  // kBusyTimeoutMs for a lock another program holds. Every error, its own and those
  // of later calls, starts with `errorPrefix`; a failed open's is failure(`doing`).
  static Result<SqliteFile> open(const std::string& path, int flags, std::string errorPrefix,
                                 std::string_view doing = {});

  Result<Statement> prepare(const char* sql) const;
  // Runs one or more statements that give no rows; a failure is failure(`doing`).
  Status execute(const char* sql, std::string_view doing = {}) const;
  // The last call's failure: the prefix, then `doing` and ": " when given, then
  // SQLite's message.
  Error failure(std::string_view doing = {}) const;

  // Each text of the first column of `sql`'s rows.
  Result<std::vector<std::string>> texts(const char* sql) const;

  // Runs `sql`, with one text parameter, once for each of `values`, in one transaction:
  // all of them take effect, or none.
  Status runForEach(const char* sql, const std::vector<std::string>& values) const;

  // Closes the connection; fails, and leaves it open, while a statement prepared on
  // it is not finalized. Nothing else is called once it has closed.
  Status close();

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  SqliteFile(std::unique_ptr<sqlite3, Closer> db, std::string errorPrefix)
      : db_(std::move(db)), errorPrefix_(std::move(errorPrefix)) {}

  std::unique_ptr<sqlite3, Closer> db_;
  std::string errorPrefix_;
};

// Binds `text` to parameter `index` of `statement`, without copying it: it must
// outlive the statement's next step.
void bindText(sqlite3_stmt* statement, int index, std::string_view text);

}  // namespace photo_scorer
