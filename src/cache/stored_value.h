// Reading a column value of any SQLite storage class as the type the cache
// needs, the way a row written by another program must be read.
//
// A value other than INTEGER (or NULL, which never converts) is first written as
// decimal text: a REAL as the shortest digits that read back as the same double,
// in exponent form ("1e-05", "1e+06") when its decimal exponent is below -4 or at
// least 6, plain decimals otherwise; TEXT and BLOB bytes as they are. That text
// is then parsed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace photo_scorer {

// The value rounded to the nearest float; nothing for NULL, for text that is no
// decimal number, and for a number that is not finite as a float (NaN, an
// infinity, or beyond the float range), which no caller could use as a score.
std::optional<float> columnAsFloat32(sqlite3_stmt* statement, int column);

// An INTEGER unchanged; otherwise the text parsed as a base-10 integer, so a
// fraction, an exponent, a value out of range or text that is no number gives
// nothing, and so does NULL.
std::optional<std::int64_t> columnAsInt64(sqlite3_stmt* statement, int column);

}  // namespace photo_scorer
