// ConnectionPool: the cache's SQLite connections, opened on demand from one data
// source name and lent out one at a time.
//
// Safe to use from any number of threads. A lent connection belongs to its
// borrower alone until it is handed back, so no connection is ever used by two
// threads at once. There is no limit on open connections: a borrower never waits
// for another to finish. At most two idle connections are kept; any handed back
// beyond that is closed. Connections are never retired for age or idleness.
//
// Each connection keeps the statements prepared on it (KeptStatements) until it
// closes, so a borrower that runs the same statement again does not prepare it.
// The borrower resets a statement before handing the connection back.
#pragma once

#include <sqlite3.h>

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
  // pool is closed or a new connection cannot be opened.
  Result<PooledConnection> acquire();

  // Closes the idle connections now and each lent one when it comes back; later
  // Acquire calls fail. Gives back the first error of closing a connection.
  Status close();

 private:
  friend class PooledConnection;
  static constexpr std::size_t kMaxIdle = 2;

  void release(std::unique_ptr<SqliteConnection> connection);

  const std::string dataSourceName_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
  bool closed_ = false;
};

}  // namespace photo_scorer
