// Owners of the SQLite handles of the files the client opens itself (pruning a score
// cache, its file of photo contents): a connection closed and a statement finalised
// when they go away. Each belongs to one thread at a time.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace photo_scorer {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace photo_scorer
