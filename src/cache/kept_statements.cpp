/*
 * Keeps prepared statements under their exact SQL text, so that asking again with the same text
 * skips the prepare.
 */
#include "cache/kept_statements.h"

#include "cache/sqlite_error.h"

namespace photo_scorer {

Result<sqlite3_stmt*> KeptStatements::get(sqlite3* db, std::string_view sql) {
  for (const auto& [text, statement] : statements_) {
    if (text == sql) return statement;
  }
  sqlite3_stmt* statement = nullptr;
  // The length is passed because a string_view need not end in NUL.
  int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) return std::unexpected(sqliteError(db, code));
  statements_.emplace_back(std::string(sql), statement);
  return statement;
}

void KeptStatements::finalizeAll() {
  for (const auto& entry : statements_) sqlite3_finalize(entry.second);
  // Emptied so that get cannot hand out a finalized statement.
  statements_.clear();
}

}  // namespace photo_scorer
