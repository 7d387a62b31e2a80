// Opening one SQLite connection of the cache from its data source name.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// Opens read-write (read-only when the file only allows reading), creating a
// missing file, reading "file:" names as URIs, in serialized threading mode;
// switches on extended result codes; waits up to 5 s for a lock held by another
// connection; applies the options of the name, so that a busy_timeout pragma there
// (0 included) replaces that wait. Sets nothing else: no pragma of its own, so
// journal mode, synchronisation and the file stay as SQLite makes them.
Result<sqlite3*> openConnection(std::string_view dataSourceName);

}  // namespace photo_scorer
