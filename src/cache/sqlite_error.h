// Turning an SQLite result code and message into the service's Error.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// The error of result `code` whose connection message is `message`:
// "generic text (code)" when the message adds nothing to the generic text,
// else "generic text: message (code)"; a plain SQLITE_BUSY gets " (SQLITE_BUSY)".
Error sqliteError(int code, std::string_view message);

// The error of result `code` on connection `db`, with that connection's message.
Error sqliteError(sqlite3* db, int code);

}  // namespace photo_scorer
