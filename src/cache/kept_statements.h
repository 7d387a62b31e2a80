// KeptStatements: the statements prepared on one SQLite connection, kept for the
// connection's life so that a call only binds, steps and resets.
//
// Belongs to its connection and is used by that connection's borrower alone. A
// kept statement whose table another connection has changed is prepared again by
// SQLite when it next steps; one whose table has gone fails there, as preparing
// it would.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

class KeptStatements {
 public:
  KeptStatements() = default;
  KeptStatements(const KeptStatements&) = delete;
  KeptStatements& operator=(const KeptStatements&) = delete;
  ~KeptStatements() { finalizeAll(); }

  // The statement of `sql` on `db`, prepared on first use. A statement that fails
  // to prepare is not kept, so the next call tries again.
  Result<sqlite3_stmt*> get(sqlite3* db, std::string_view sql);

  // Finalizes every kept statement; SQLite closes no connection that still has any.
  void finalizeAll();

 private:
  std::vector<std::pair<std::string, sqlite3_stmt*>> statements_;
};

}  // namespace photo_scorer
