/*
 * Lends connections and takes them back, with mutex_ guarding the idle list, the lent count and
 * the two flags while the pool is in use. An acquire counts itself as lent, then takes an idle
 * connection or opens one; the destructor of PooledConnection brings it back through release,
 * which keeps or closes it. A reopen raises its flag to hold off new acquires, waits for the count
 * to reach zero and then replaces the idle list. Connections are opened, set up and closed outside
 * the lock, so borrowers are not held up by that work.
 */
#include "cache/connection_pool.h"

#include "cache/open_connection.h"
#include "cache/sqlite_error.h"

namespace photo_scorer {

namespace {

Status closeConnection(SqliteConnection& connection) {
  // sqlite3_close refuses with SQLITE_BUSY while a prepared statement remains, so the kept ones go
  // first.
  connection.statements.finalizeAll();
  int code = sqlite3_close(connection.db);
  if (code != SQLITE_OK) return std::unexpected(sqliteError(connection.db, code));
  return {};
}

}  // namespace

PooledConnection::~PooledConnection() {
  // A moved-from object has a null pool_, so each connection is handed back once.
  if (pool_ != nullptr) pool_->release(std::move(connection_));
}

ConnectionPool::ConnectionPool(std::string dataSourceName)
    : dataSourceName_(std::move(dataSourceName)) {}

ConnectionPool::~ConnectionPool() {
  for (const std::unique_ptr<SqliteConnection>& connection : idle_) closeConnection(*connection);
}

Result<PooledConnection> ConnectionPool::acquire() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !reopening_; });
    if (closed_) return fail("database is closed");
    ++lent_;
    if (!idle_.empty()) {
      std::unique_ptr<SqliteConnection> connection = std::move(idle_.back());
      idle_.pop_back();
      return PooledConnection(this, std::move(connection));
    }
  }
  // Opening touches the file system, so it runs outside the lock.
  Result<sqlite3*> db = openConnection(dataSourceName_);
  if (!db) {
    bool reopenWaits = false;
    {
      std::lock_guard lock(mutex_);
      // A failed open gives up its place in the count. No release will follow for it, so if it was
      // the last one counted, the waiting reopen must be woken from here.
      --lent_;
      reopenWaits = reopening_ && lent_ == 0;
    }
    if (reopenWaits) changed_.notify_all();
    return std::unexpected(db.error());
  }
  return PooledConnection(this, std::make_unique<SqliteConnection>(*db));
}

void ConnectionPool::release(std::unique_ptr<SqliteConnection> connection) {
  bool pooled = false;
  bool reopenWaits = false;
  {
    std::lock_guard lock(mutex_);
    --lent_;
    reopenWaits = reopening_ && lent_ == 0;
    // After close nothing goes back to the idle list, so a connection that was lent at that time
    // is closed below.
    if (!closed_ && idle_.size() < kMaxIdle) {
      idle_.push_back(std::move(connection));
      pooled = true;
    }
  }
  if (reopenWaits) changed_.notify_all();
  if (pooled) return;
  // A surplus connection has nobody to tell about a failed close.
  closeConnection(*connection);
}

Status ConnectionPool::close() {
  std::vector<std::unique_ptr<SqliteConnection>> idle;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    idle.swap(idle_);
  }
  Status result;
  for (const std::unique_ptr<SqliteConnection>& connection : idle) {
    Status closed = closeConnection(*connection);
    // Only the first error is kept, and the loop still closes the rest.
    if (!closed && result) result = closed;
  }
  return result;
}

Status ConnectionPool::reopen(const std::function<Status(sqlite3*)>& setUp) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !reopening_; });
    if (closed_) return fail("database is closed");
    // Set before the wait below: new acquires now block, so lent_ can only fall.
    reopening_ = true;
    changed_.wait(lock, [this] { return lent_ == 0; });
  }
  std::unique_ptr<SqliteConnection> connection;
  Status ready = [&]() -> Status {
    Result<sqlite3*> db = openConnection(dataSourceName_);
    if (!db) return std::unexpected(db.error());
    connection = std::make_unique<SqliteConnection>(*db);
    return setUp(connection->db);
  }();
  std::vector<std::unique_ptr<SqliteConnection>> retired;
  {
    std::lock_guard lock(mutex_);
    reopening_ = false;
    // close may have run while the lock was free for opening and setUp. The new connection must
    // then not join the idle list, and it is closed below.
    if (ready && closed_) ready = fail("database is closed");
    if (ready) {
      retired.swap(idle_);
      // The move leaves `connection` null, which is how the code below tells that it joined the
      // pool.
      idle_.push_back(std::move(connection));
    }
  }
  changed_.notify_all();
  // The connection that did not join the pool, and the ones it replaced, have
  // nobody to tell about a failed close.
  if (connection) closeConnection(*connection);
  for (const std::unique_ptr<SqliteConnection>& old : retired) closeConnection(*old);
  return ready;
}

}  // namespace photo_scorer
