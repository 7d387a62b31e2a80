/*
 * Words an SQLite failure from its code and message; the connection overload only fetches the
 * message.
 */
#include "cache/sqlite_error.h"

#include <string>

namespace photo_scorer {

Error sqliteError(int code, std::string_view message) {
  std::string_view generic = sqlite3_errstr(code);
  std::string text(generic);
  if (message != generic) {
    text += ": ";
    text += message;
  }
  text += " (" + std::to_string(code) + ")";
  // Extended codes, such as 517 (SQLITE_BUSY_SNAPSHOT), differ from 5 and get no suffix.
  if (code == SQLITE_BUSY) text += " (SQLITE_BUSY)";
  return Error(std::move(text));
}

Error sqliteError(sqlite3* db, int code) { return sqliteError(code, sqlite3_errmsg(db)); }

}  // namespace photo_scorer
