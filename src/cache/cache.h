// Cache: the score cache, one SQLite file with one table `scores`, keyed by the
// photo identifier and valid for one file modification time.
//
// Get and Set may be called from any number of threads at once: each call borrows
// one pooled connection for its one statement, which stays prepared on that
// connection for later calls and holds no lock between them. Connections meet
// only through SQLite's file locks; a call waits up to 5 s for another
// connection's lock (or as long as the path's busy_timeout says) and then fails.
//
// Many lookups in a row go faster through a CacheLookups (Cache::lookups): it
// keeps one borrowed connection and reads inside one transaction, so the file's
// lock is taken once for up to kLookupsPerRead lookups rather than once each.
//
// The file at the cache's path may be deleted or replaced while the cache is open
// (a user forgets the scores that way): reopenIfReplaced notices that and opens the
// path again; it may be called from any thread, at the same time as Get and Set.
//
// A CacheToPrune is the cache file as the client prunes it: the ids of its rows,
// and removing some of them. Every SQL text that names the table is the cache's own.
//
// No operation logs: failures are given back, for the caller to report.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

class ConnectionPool;
class PooledConnection;
class SqliteFile;
struct WatchedFile;

// The lookups one CacheLookups makes inside one read transaction before it ends
// that transaction, so that other programs waiting to write get their turn.
inline constexpr int kLookupsPerRead = 1000;

// Lookups of one thread, made inside read transactions of one borrowed connection.
// The first get borrows the connection and begins a transaction; the transaction
// ends after every kLookupsPerRead lookups (the next get begins another) and when
// this goes away, which also hands the connection back. While a transaction is
// open this holds a shared lock on the file, so a store (of this process or
// another) waits for it: the caller drops it before storing. A get waits for
// another connection's lock and fails as Cache::Get does. Used by one thread at a
// time, and never by the thread that calls reopenIfReplaced while it holds the
// connection (the reopen waits for it).
class CacheLookups {
 public:
  CacheLookups(CacheLookups&&) noexcept;
  CacheLookups& operator=(CacheLookups&&) = delete;
  ~CacheLookups();

  // What Cache::Get gives for `id` and `fileMtime`, read in the open transaction.
  Result<std::optional<float>> get(std::string_view id, std::int64_t fileMtime);

 private:
  friend class Cache;
  explicit CacheLookups(ConnectionPool& pool);
  // Ends the open transaction, if any; the connection is kept.
  void endRead();

  ConnectionPool* pool_;
  std::unique_ptr<PooledConnection> connection_;
  // Lookups made in the open transaction.
  int lookupsInRead_ = 0;
};

class Cache {
 public:
  ~Cache();

  // The stored score of `id` when it was stored for exactly `fileMtime`; nothing
  // when `id` has no row or its row is for another time. An error when the lookup
  // fails or the row's values do not read as a score and a time (a row damaged by
  // another program); either way the photo is not cached.
  Result<std::optional<float>> Get(std::string_view id, std::int64_t fileMtime);

  // Lookups to be made together, reading nothing until their first get.
  CacheLookups lookups();

  // Stores `score` for `id` and `fileMtime`, replacing any earlier row of `id`.
  Status Set(std::string_view id, std::int64_t fileMtime, float score);

  // Opens the path again when the file there is no longer the one the cache has
  // open (another device or inode, or no file at all), making its folder and its
  // table as NewCache does, so that later calls use the new file; true when it did.
  // False, at the cost of one stat, when the file is the same; always false for an
  // in-memory or temporary database. Before opening, it waits for the calls of Get
  // and Set already running, which finish on the old file, and holds back new ones
  // until it is done. When opening fails the cache goes on with the file it has,
  // and the next call tries again.
  Result<bool> reopenIfReplaced();

  // Closes the pool. The service itself never calls it; the client closes the
  // cache of its own service once its stores are made.
  Status Close();

 private:
  friend Result<std::unique_ptr<Cache>> NewCache(const std::string& path);
  Cache(std::unique_ptr<ConnectionPool> db, std::unique_ptr<WatchedFile> watched);

  std::unique_ptr<ConnectionPool> db_;
  // The file open now; null when the database has no file. Its identity changes
  // under reopenMutex_, which also keeps two reopens of one replacement apart.
  const std::unique_ptr<WatchedFile> watched_;
  std::mutex reopenMutex_;
};

// Opens (and creates, with its missing folders and its table) the cache at `path`.
Result<std::unique_ptr<Cache>> NewCache(const std::string& path);

// An existing cache file opened to prune it, on one thread. Unlike NewCache it takes
// the path as a plain file name (no connection options, no URI), makes nothing and
// keeps one connection; every error starts "cannot prune the score cache 'PATH': ".
class CacheToPrune {
 public:
  // Opens the cache file at `path`, for reading only when `readOnly`. A missing file
  // is an error, "no score cache at 'PATH': nothing to prune", and is never created.
  static Result<CacheToPrune> open(const std::string& path, bool readOnly);
  CacheToPrune(CacheToPrune&&) noexcept;
  CacheToPrune& operator=(CacheToPrune&&) noexcept;
  ~CacheToPrune();

  // The photo identifier of every row, in the order the table gives them.
  Result<std::vector<std::string>> ids() const;

  // Removes the rows of `ids` in one transaction: all of them go, or none.
  Status remove(const std::vector<std::string>& ids) const;

  // Closes the file; nothing else is called once it has closed.
  Status close();

 private:
  explicit CacheToPrune(std::unique_ptr<SqliteFile> file);
  std::unique_ptr<SqliteFile> file_;
};

}  // namespace photo_scorer
