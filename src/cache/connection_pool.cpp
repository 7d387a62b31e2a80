#include "cache/connection_pool.h"

#include "cache/open_connection.h"
#include "cache/sqlite_error.h"

namespace photo_scorer {

namespace {

Status closeConnection(sqlite3* db) {
  int code = sqlite3_close(db);
  if (code != SQLITE_OK) return std::unexpected(sqliteError(db, code));
  return {};
}

}  // namespace

PooledConnection::~PooledConnection() {
  if (pool_ != nullptr) pool_->release(db_);
}

ConnectionPool::ConnectionPool(std::string dataSourceName)
    : dataSourceName_(std::move(dataSourceName)) {}

ConnectionPool::~ConnectionPool() {
  for (sqlite3* db : idle_) sqlite3_close(db);
}

Result<PooledConnection> ConnectionPool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("database is closed");
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return PooledConnection(this, db);
    }
  }
  // Opening touches the file system, so it runs outside the lock.
  Result<sqlite3*> db = openConnection(dataSourceName_);
  if (!db) return std::unexpected(db.error());
  return PooledConnection(this, *db);
}

void ConnectionPool::release(sqlite3* db) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_ && idle_.size() < kMaxIdle) {
      idle_.push_back(db);
      return;
    }
  }
  // A surplus connection has nobody to tell about a failed close.
  sqlite3_close(db);
}

Status ConnectionPool::close() {
  std::vector<sqlite3*> idle;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    idle.swap(idle_);
  }
  Status result;
  for (sqlite3* db : idle) {
    Status closed = closeConnection(db);
    if (!closed && result) result = closed;
  }
  return result;
}

}  // namespace photo_scorer
