/*
 * Splits a data source name into the text SQLite opens and the options read from its query. The
 * query is decoded into pairs, and each pair is kept or dropped by its name. The vfs values are
 * compared only after that loop, so that the error can list them all, repeats included.
 */
#include "cache/connection_options.h"

#include "common/common.h"

namespace photo_scorer {

namespace {

constexpr std::string_view kUriPrefix = "file:";

// All values given, the way a list prints: "[a b c]".
std::string listText(const std::vector<std::string>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += values[i];
  }
  return text + "]";
}

}  // namespace

Result<ConnectionOptions> parseDataSourceName(std::string_view dataSourceName) {
  ConnectionOptions options;
  std::size_t question = dataSourceName.find('?');
  if (question == std::string_view::npos || question == 0) {
    options.fileName = dataSourceName;
    return options;
  }
  options.fileName =
      dataSourceName.starts_with(kUriPrefix) ? dataSourceName : dataSourceName.substr(0, question);
  Result<QueryPairs> pairs = parseUrlQuery(dataSourceName.substr(question + 1));
  if (!pairs) return std::unexpected(pairs.error());

  std::vector<std::string> vfsValues;
  for (auto& [name, value] : *pairs) {
    if (name == "vfs") {
      vfsValues.push_back(value);
    } else if (name == "_pragma") {
      options.pragmas.push_back(value);
    } else if (name == "_time_format" && !options.timeFormat) {
      // The first value wins for this option and for `_txlock`: after "_txlock=a&_txlock=b" the
      // value is "a".
      options.timeFormat = value;
    } else if (name == "_txlock" && !options.txLock) {
      options.txLock = value;
    }
  }
  for (const std::string& value : vfsValues) {
    if (value != vfsValues.front()) {
      return fail("conflicting vfs query parameters: " + listText(vfsValues));
    }
  }
  // An empty value leaves the default VFS, yet it still counts as a value above: "vfs=&vfs=unix"
  // is a conflict.
  if (!vfsValues.empty() && !vfsValues.front().empty()) options.vfs = vfsValues.front();
  return options;
}

}  // namespace photo_scorer
