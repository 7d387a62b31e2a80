// Opening one SQLite connection of the cache from its data source name.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "common/error.h"

// Opens read-write (read-only when the file only allows reading), creating a
// missing file, reading "file:" names as URIs, in serialized threading mode;
// switches on extended result codes; applies the options of the name. Sets
// nothing else: no busy timeout, no busy handler, no pragma of its own, so a
// statement that meets another connection's lock fails at once.
Result<sqlite3*> openConnection(std::string_view dataSourceName);
