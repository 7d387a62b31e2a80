// ConnectionPool: the cache's SQLite connections, opened on demand from one data
// source name and lent out one at a time.
//
// Safe to use from any number of threads. A lent connection belongs to its
// borrower alone until it is handed back, so no connection is ever used by two
// threads at once. There is no limit on open connections: a borrower never waits
// for another to finish. At most two idle connections are kept; any handed back
// beyond that is closed. Connections are never retired for age or idleness, only
// all at once by reopen, when the file behind the name has been replaced.
//
// Each connection keeps the statements prepared on it (KeptStatements) until it
// closes, so a borrower that runs the same statement again does not prepare it.
// The borrower resets a statement before handing the connection back.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cache/kept_statements.h"
#include "common/common.h"

namespace photo_scorer {

class ConnectionPool;

// One open connection and the statements prepared on it.
struct SqliteConnection {
  sqlite3* db;
  KeptStatements statements;
};

// A connection lent by the pool; handed back when this goes out of scope.
class PooledConnection {
 public:
  PooledConnection(ConnectionPool* pool, std::unique_ptr<SqliteConnection> connection)
      : pool_(pool), connection_(std::move(connection)) {}
  PooledConnection(PooledConnection&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}
  PooledConnection& operator=(PooledConnection&&) = delete;
  ~PooledConnection();

  sqlite3* get() const { return connection_->db; }

  // The connection's statement of `sql`, prepared on first use and kept.
  Result<sqlite3_stmt*> statement(std::string_view sql) {
    return connection_->statements.get(connection_->db, sql);
  }

 private:
  ConnectionPool* pool_;
  std::unique_ptr<SqliteConnection> connection_;
};

class ConnectionPool {
 public:
  // Opens nothing yet: the first Acquire opens the first connection.
  explicit ConnectionPool(std::string dataSourceName);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  // Closes the idle connections; every lent one must have come back.
  ~ConnectionPool();

  // An idle connection, or a newly opened one when none is idle. Fails when the
  // pool is closed or a new connection cannot be opened. Waits while a reopen runs.
  Result<PooledConnection> acquire();

  // Closes the idle connections now and each lent one when it comes back; later
  // Acquire calls fail. Gives back the first error of closing a connection.
  Status close();

  // Swaps every connection for one opened anew from the name: lends nothing more,
  // waits until each lent connection has come back (so no statement of the old
  // file is still running when the new one is first read: the two share their
  // journal's name), opens a connection and runs `setUp` on it. When both succeed
  // it becomes the only idle connection and the others are closed; otherwise it is
  // closed and the pool goes on with the connections it had. Lending resumes
  // either way. Fails when the pool is closed. Never called by a thread that holds
  // a lent connection, which would wait for itself.
  Status reopen(const std::function<Status(sqlite3*)>& setUp);

 private:
  friend class PooledConnection;
  static constexpr std::size_t kMaxIdle = 2;

  void release(std::unique_ptr<SqliteConnection> connection);

  const std::string dataSourceName_;
  std::mutex mutex_;
  // Told when a reopen ends or the last lent connection comes back.
  std::condition_variable changed_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
  // Lent connections, counted from the moment an acquire takes its turn, so that
  // one still being opened counts too.
  std::size_t lent_ = 0;
  bool reopening_ = false;
  bool closed_ = false;
};

}  // namespace photo_scorer
