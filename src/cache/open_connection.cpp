#include "cache/open_connection.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "cache/connection_options.h"
#include "cache/sqlite_error.h"
#include "common/common.h"
#include "sqlite/sqlite.h"

namespace photo_scorer {

namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
static_assert(kOpenFlags == 0x10046);

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

Status applyOptions(sqlite3* db, const ConnectionOptions& options) {
  for (const std::string& pragma : options.pragmas) {
    std::string statement = "pragma " + pragma;
    int code = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return std::unexpected(sqliteError(db, code));
  }
  // Neither option changes anything the cache does (it stores no time values and
  // opens no explicit transaction), but a misspelt value is still refused.
  if (options.timeFormat && !options.timeFormat->empty() && *options.timeFormat != "sqlite") {
    return fail("unknown _time_format " + quotedText(*options.timeFormat));
  }
  if (options.txLock && !options.txLock->empty() &&
      !equalsIgnoringCase(*options.txLock, "deferred") &&
      !equalsIgnoringCase(*options.txLock, "immediate") &&
      !equalsIgnoringCase(*options.txLock, "exclusive")) {
    return fail("unknown _txlock " + quotedText(*options.txLock));
  }
  return {};
}

}  // namespace

Result<sqlite3*> openConnection(std::string_view dataSourceName) {
  Result<ConnectionOptions> options = parseDataSourceName(dataSourceName);
  if (!options) return std::unexpected(options.error());

  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(options->fileName.c_str(), &db, kOpenFlags,
                             options->vfs ? options->vfs->c_str() : nullptr);
  if (code != SQLITE_OK) {
    // The message belongs to the failed open, so it is read before the close.
    Error error = sqliteError(db, code);
    sqlite3_close(db);
    return std::unexpected(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  // Stores from concurrent requests meet each other's locks all the time; without a
  // wait most of them would fail with SQLITE_BUSY and be lost. A busy_timeout pragma
  // of the path runs later and so replaces this one.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (Status applied = applyOptions(db, *options); !applied) {
    sqlite3_close(db);
    return std::unexpected(applied.error());
  }
  return db;
}

}  // namespace photo_scorer
