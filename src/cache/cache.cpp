#include "cache/cache.h"

#include <sqlite3.h>

#include <chrono>

#include "cache/connection_pool.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"
#include "cache/stored_value.h"
#include "cache/watched_file.h"
#include "platform/platform.h"
#include "sqlite/sqlite.h"

namespace photo_scorer {

namespace {

constexpr unsigned kDirectoryMode = 0755;

// SQLite binds a null pointer as NULL, so an empty identifier needs bytes of its own.
const char* textBytes(std::string_view text) { return text.empty() ? "" : text.data(); }

// The table statement runs once per cache, so it is not kept on its connection.
Result<Statement> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) return std::unexpected(sqliteError(db, code));
  return Statement(statement);
}

// Runs a statement that gives no rows to completion.
Status runToEnd(sqlite3* db, sqlite3_stmt* statement) {
  int code = sqlite3_step(statement);
  if (code != SQLITE_DONE) return std::unexpected(sqliteError(db, code));
  return {};
}

// Makes the table on a newly opened file and finds which file that is.
Status setUpFile(sqlite3* db, std::optional<WatchedFile>& watched) {
  Result<Statement> statement = prepare(db, kCreateTableStatement);
  if (!statement) return std::unexpected(statement.error());
  if (Status created = runToEnd(db, statement->get()); !created) return created;
  watched = watchedFileOf(db);
  return {};
}

// The statements that begin and end a read transaction: a plain BEGIN takes no
// lock until the first lookup reads the file.
constexpr std::string_view kBeginStatement = "BEGIN";
constexpr std::string_view kCommitStatement = "COMMIT";
constexpr std::string_view kRollbackStatement = "ROLLBACK";

// Runs a kept statement that gives no rows, leaving it reset.
Status runKept(PooledConnection& connection, std::string_view sql) {
  Result<sqlite3_stmt*> statement = connection.statement(sql);
  if (!statement) return std::unexpected(statement.error());
  StatementInUse inUse(*statement);
  return runToEnd(connection.get(), inUse.get());
}

// The stored score of `id` for `fileMtime`, read on `connection`: see Cache::Get.
Result<std::optional<float>> lookUp(PooledConnection& connection, std::string_view id,
                                    std::int64_t fileMtime) {
  sqlite3* db = connection.get();
  Result<sqlite3_stmt*> statement = connection.statement(kLookupStatement);
  if (!statement) return std::unexpected(statement.error());
  StatementInUse inUse(*statement);
  sqlite3_stmt* lookup = inUse.get();
  int code = sqlite3_bind_text64(lookup, 1, textBytes(id), id.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (code == SQLITE_OK) code = sqlite3_step(lookup);
  if (code == SQLITE_DONE) return std::nullopt;
  if (code != SQLITE_ROW) return std::unexpected(sqliteError(db, code));
  std::optional<float> score = columnAsFloat32(lookup, 0);
  std::optional<std::int64_t> storedMtime = columnAsInt64(lookup, 1);
  if (!score) return fail("stored score is not a finite number");
  if (!storedMtime) return fail("stored file_mtime is not an integer");
  if (*storedMtime != fileMtime) return std::nullopt;
  return score;
}

std::int64_t wallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Cache::Cache(std::unique_ptr<ConnectionPool> db, std::unique_ptr<WatchedFile> watched)
    : db_(std::move(db)), watched_(std::move(watched)) {}

Cache::~Cache() = default;

Result<std::optional<float>> Cache::Get(std::string_view id, std::int64_t fileMtime) {
  Result<PooledConnection> connection = db_->acquire();
  if (!connection) return std::unexpected(connection.error());
  return lookUp(*connection, id, fileMtime);
}

CacheLookups Cache::lookups() { return CacheLookups(*db_); }

CacheLookups::CacheLookups(ConnectionPool& pool) : pool_(&pool) {}

CacheLookups::CacheLookups(CacheLookups&&) noexcept = default;

CacheLookups::~CacheLookups() { endRead(); }

Result<std::optional<float>> CacheLookups::get(std::string_view id, std::int64_t fileMtime) {
  if (!connection_) {
    Result<PooledConnection> connection = pool_->acquire();
    if (!connection) return std::unexpected(connection.error());
    connection_ = std::make_unique<PooledConnection>(std::move(*connection));
  }
  if (sqlite3_get_autocommit(connection_->get())) {
    if (Status begun = runKept(*connection_, kBeginStatement); !begun) {
      return std::unexpected(begun.error());
    }
  }
  Result<std::optional<float>> score = lookUp(*connection_, id, fileMtime);
  if (++lookupsInRead_ == kLookupsPerRead) endRead();
  return score;
}

void CacheLookups::endRead() {
  lookupsInRead_ = 0;
  if (!connection_ || sqlite3_get_autocommit(connection_->get())) return;
  // A transaction that only read has nothing to keep; should its end fail, rolling
  // it back still leaves the connection without a transaction for its next borrower.
  if (!runKept(*connection_, kCommitStatement)) runKept(*connection_, kRollbackStatement);
}

Status Cache::Set(std::string_view id, std::int64_t fileMtime, float score) {
  std::int64_t scoredAt = wallClockSeconds();
  Result<PooledConnection> connection = db_->acquire();
  if (!connection) return std::unexpected(connection.error());
  sqlite3* db = connection->get();
  Result<sqlite3_stmt*> statement = connection->statement(kStoreStatement);
  if (!statement) return std::unexpected(statement.error());
  StatementInUse inUse(*statement);
  sqlite3_stmt* store = inUse.get();
  int code = sqlite3_bind_text64(store, 1, textBytes(id), id.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (code == SQLITE_OK) code = sqlite3_bind_int64(store, 2, fileMtime);
  if (code == SQLITE_OK) code = sqlite3_bind_double(store, 3, static_cast<double>(score));
  if (code == SQLITE_OK) code = sqlite3_bind_int64(store, 4, scoredAt);
  if (code != SQLITE_OK) return std::unexpected(sqliteError(db, code));
  return runToEnd(db, store);
}

Result<bool> Cache::reopenIfReplaced() {
  if (!watched_) return false;
  std::lock_guard lock(reopenMutex_);
  if (fileIdentityAt(watched_->fileName) == watched_->identity) return false;
  // The folder of the name SQLite opened, which is where it will make the file.
  if (Status made = makeDirectories(directoryOf(watched_->fileName), kDirectoryMode); !made) {
    return std::unexpected(made.error());
  }
  std::optional<WatchedFile> reopened;
  if (Status opened = db_->reopen([&](sqlite3* db) { return setUpFile(db, reopened); }); !opened) {
    return std::unexpected(opened.error());
  }
  // A file gone again at once leaves the old identity, so the next call reopens.
  if (reopened) watched_->identity = reopened->identity;
  return true;
}

Status Cache::Close() { return db_->close(); }

Result<std::unique_ptr<Cache>> NewCache(const std::string& path) {
  if (Status made = makeDirectories(directoryOf(path), kDirectoryMode); !made) {
    return std::unexpected(made.error());
  }
  auto pool = std::make_unique<ConnectionPool>(path);
  std::optional<WatchedFile> watched;
  Status created = [&]() -> Status {
    Result<PooledConnection> connection = pool->acquire();
    if (!connection) return std::unexpected(connection.error());
    return setUpFile(connection->get(), watched);
  }();
  if (!created) {
    pool->close();
    return std::unexpected(created.error());
  }
  std::unique_ptr<WatchedFile> watchedFile =
      watched ? std::make_unique<WatchedFile>(std::move(*watched)) : nullptr;
  return std::unique_ptr<Cache>(new Cache(std::move(pool), std::move(watchedFile)));
}

}  // namespace photo_scorer
