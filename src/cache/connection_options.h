// The data source name of the cache: a file name, optionally followed by "?" and
// a URL query of connection options.
//
// The query is read only when the first "?" is not the first character. A name
// that begins with "file:" is an SQLite URI and goes to SQLite whole, query and
// all; otherwise SQLite gets the text before the "?". Options other than the four
// below are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

struct ConnectionOptions {
  std::string fileName;
  // `vfs`: the SQLite VFS to open with; none means SQLite's default.
  std::optional<std::string> vfs;
  // `_pragma`: each run as "pragma " + value on every new connection, in order.
  std::vector<std::string> pragmas;
  // `_time_format` and `_txlock` as given; checked once the connection is open.
  std::optional<std::string> timeFormat;
  std::optional<std::string> txLock;
};

// Fails on a malformed query or on `vfs` values that disagree.
Result<ConnectionOptions> parseDataSourceName(std::string_view dataSourceName);

}  // namespace photo_scorer
