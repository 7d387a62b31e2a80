// A cache file filled with rows for benchmarks that measure cache hits: written in
// one transaction of a plain connection, as one store per transaction would take
// minutes for the set-up alone. Failures throw.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cache/cache.h"

namespace photo_scorer {

// Creates the cache at `path` and gives every id of `ids` a row at `fileMtime`,
// with scores that are floats exactly, as the service stores them.
inline void fillCacheFile(const std::string& path, const std::vector<std::string>& ids,
                          std::int64_t fileMtime) {
  if (!NewCache(path)) throw std::runtime_error("cannot make the cache " + path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO scores VALUES (?, ?, ?, 0)", -1, &insert, nullptr);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    sqlite3_bind_text(insert, 1, ids[i].data(), static_cast<int>(ids[i].size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, fileMtime);
    sqlite3_bind_double(insert, 3, 1.0f + static_cast<float>(i % 900) / 100.0f);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (committed != SQLITE_OK) throw std::runtime_error("cannot fill the cache " + path);
}

}  // namespace photo_scorer
