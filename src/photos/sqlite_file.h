// An SQLite file the client opens itself (a score cache to prune, its file of photo
// contents): the connection and its statements are released when they go away, and
// every error names the file as its owner chose.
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

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class SqliteFile {
 public:
  // Opens the file at `path` with the sqlite3_open_v2 `flags`; a call waits up to
  // five seconds for a lock another program holds. Every error, its own and those of
  // later calls, starts with `errorPrefix`.
  static Result<SqliteFile> open(const std::string& path, int flags, std::string errorPrefix);

  sqlite3* get() const { return db_.get(); }

  Result<Statement> prepare(const char* sql) const;
  // Runs one or more statements that give no rows.
  Status execute(const char* sql) const;
  // The last call's failure, with the prefix.
  Error failure() const;

  // Each text of the first column of `sql`'s rows.
  Result<std::vector<std::string>> texts(const char* sql) const;

  // Runs `sql`, with one text parameter, once for each of `values`, in one transaction:
  // all of them take effect, or none.
  Status runForEach(const char* sql, const std::vector<std::string>& values) const;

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
