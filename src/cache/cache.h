// Cache: the score cache, one SQLite file with one table `scores`, keyed by the
// photo identifier and valid for one file modification time.
//
// Get and Set may be called from any number of threads at once: each call borrows
// one pooled connection for its one statement. Connections meet only through
// SQLite's file locks, with no busy timeout, so a call never waits for a lock: a
// lookup that meets one misses, a store that meets one fails.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

class ConnectionPool;

class Cache {
 public:
  ~Cache();

  // The stored score of `id` when it was stored for exactly `fileMtime`; every
  // failure is a miss.
  std::optional<float> Get(std::string_view id, std::int64_t fileMtime);

  // Stores `score` for `id` and `fileMtime`, replacing any earlier row of `id`.
  Status Set(std::string_view id, std::int64_t fileMtime, float score);

  // Closes the pool. The service itself never calls it.
  Status Close();

 private:
  friend Result<std::unique_ptr<Cache>> NewCache(const std::string& path);
  explicit Cache(std::unique_ptr<ConnectionPool> db);

  std::unique_ptr<ConnectionPool> db_;
};

// Opens (and creates, with its missing folders and its table) the cache at `path`.
Result<std::unique_ptr<Cache>> NewCache(const std::string& path);
