#include "cache/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cache_files.h"

namespace photo_scorer {

namespace {

TEST(ConnectionPoolTest, OpensOnDemandAndKeepsTwoIdle) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  {
    std::vector<PooledConnection> lent;
    for (int i = 0; i < 4; ++i) lent.push_back(std::move(*pool.acquire()));
    EXPECT_EQ(openHandles(path), 4);
  }
  EXPECT_EQ(openHandles(path), 2);
  {
    PooledConnection first = std::move(*pool.acquire());
    PooledConnection second = std::move(*pool.acquire());
    EXPECT_EQ(openHandles(path), 2);
    EXPECT_NE(first.get(), second.get());
  }
  EXPECT_EQ(openHandles(path), 2);
  EXPECT_TRUE(pool.close());
  EXPECT_EQ(openHandles(path), 0);
}

// A connection closes with the statements it keeps: the surplus one handed back
// beyond two idle, and the idle ones at Close.
TEST(ConnectionPoolTest, ConnectionsKeepingStatementsStillClose) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  {
    std::vector<PooledConnection> lent;
    for (int i = 0; i < 3; ++i) {
      lent.push_back(std::move(*pool.acquire()));
      ASSERT_TRUE(lent.back().statement("SELECT 1"));
    }
  }
  EXPECT_EQ(openHandles(path), 2);
  {
    PooledConnection again = std::move(*pool.acquire());
    Result<sqlite3_stmt*> first = again.statement("SELECT 1");
    Result<sqlite3_stmt*> second = again.statement("SELECT 1");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
  }
  EXPECT_TRUE(pool.close());
  EXPECT_EQ(openHandles(path), 0);
}

TEST(ConnectionPoolTest, CloseWaitsForLentConnectionsToComeBack) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  {
    PooledConnection lent = std::move(*pool.acquire());
    { PooledConnection idle = std::move(*pool.acquire()); }
    EXPECT_TRUE(pool.close());
    EXPECT_EQ(openHandles(path), 1);
    // The lent connection still works for its borrower until it is handed back.
    EXPECT_EQ(sqlite3_exec(lent.get(), "SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(openHandles(path), 0);
  Result<PooledConnection> after = pool.acquire();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), "database is closed");
}

TEST(ConnectionPoolTest, EveryNewConnectionGetsTheOptions) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path + "?_pragma=cache_size%3D-123");
  std::vector<PooledConnection> lent;
  for (int i = 0; i < 3; ++i) lent.push_back(std::move(*pool.acquire()));
  for (const PooledConnection& connection : lent) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection.get(), "PRAGMA cache_size", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), -123);
    sqlite3_finalize(statement);
  }
}

// The first column of the first row of `sql` as text.
std::string pragmaValue(const PooledConnection& connection, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.get(), sql, -1, &statement, nullptr) != SQLITE_OK) return "";
  std::string value;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return value;
}

// Every connection waits 5 s for a lock unless the path names its own timeout;
// nothing else about the connection moves from SQLite's defaults.
TEST(ConnectionPoolTest, BusyTimeoutIsFiveSecondsUnlessThePathSetsOne) {
  struct Case {
    const char* options;
    const char* busyTimeout;
  };
  const Case cases[] = {
      {"", "5000"},
      {"?_time_format=sqlite", "5000"},
      {"?_pragma=busy_timeout(250)", "250"},
      {"?_pragma=busy_timeout(0)", "0"},
      {"?_pragma=busy_timeout%3D0", "0"},
      {"?_pragma=busy_timeout(0)&_pragma=busy_timeout(40)", "40"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ConnectionPool pool(dir.file("pool.db") + c.options);
    std::vector<PooledConnection> lent;
    for (int i = 0; i < 2; ++i) lent.push_back(std::move(*pool.acquire()));
    for (const PooledConnection& connection : lent) {
      EXPECT_EQ(pragmaValue(connection, "PRAGMA busy_timeout"), c.busyTimeout) << c.options;
      EXPECT_EQ(pragmaValue(connection, "PRAGMA journal_mode"), "delete") << c.options;
      EXPECT_EQ(pragmaValue(connection, "PRAGMA synchronous"), "2") << c.options;
    }
  }
}

// Reopening waits until every lent connection has come back, lending none
// meanwhile, and then swaps them all for the one it set up.
TEST(ConnectionPoolTest, ReopenWaitsForLentConnectionsAndReplacesThemAll) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  std::vector<PooledConnection> lent;
  for (int i = 0; i < 2; ++i) lent.push_back(std::move(*pool.acquire()));
  EXPECT_EQ(openHandles(path), 2);

  std::atomic<bool> handedBack = false;
  std::atomic<bool> sawLent = false;
  sqlite3* setUpOn = nullptr;
  std::thread reopening([&] {
    EXPECT_TRUE(pool.reopen([&](sqlite3* db) -> Status {
      sawLent = !handedBack;
      setUpOn = db;
      return {};
    }));
  });
  // The lent connections still work for their borrowers.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const PooledConnection& connection : lent) {
    EXPECT_EQ(sqlite3_exec(connection.get(), "SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  handedBack = true;
  lent.clear();
  reopening.join();
  EXPECT_FALSE(sawLent);
  EXPECT_EQ(openHandles(path), 1);
  {
    PooledConnection next = std::move(*pool.acquire());
    EXPECT_EQ(next.get(), setUpOn);
  }
  EXPECT_TRUE(pool.close());
  EXPECT_EQ(openHandles(path), 0);
}

// A reopen that cannot open or set up its connection, or meets a closed pool,
// changes nothing and closes what it opened.
TEST(ConnectionPoolTest, FailedReopenKeepsTheConnectionsItHas) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  sqlite3* kept = nullptr;
  {
    PooledConnection first = std::move(*pool.acquire());
    kept = first.get();
  }
  Status refused = pool.reopen([](sqlite3*) -> Status { return fail("no table"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "no table");
  EXPECT_EQ(openHandles(path), 1);
  {
    PooledConnection again = std::move(*pool.acquire());
    EXPECT_EQ(again.get(), kept);
  }

  ConnectionPool unopenable(dir.file("missing/pool.db"));
  Status unopened = unopenable.reopen([](sqlite3*) -> Status { return {}; });
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().message(), "unable to open database file (14)");

  ASSERT_TRUE(pool.close());
  Status closed = pool.reopen([](sqlite3*) -> Status { return {}; });
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "database is closed");
  EXPECT_EQ(openHandles(path), 0);
}

TEST(ConnectionPoolTest, FailedOpenReportsSqlitesMessage) {
  TempDir dir;
  ConnectionPool pool(dir.file("missing/pool.db"));
  Result<PooledConnection> connection = pool.acquire();
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().message(), "unable to open database file (14)");
}

}  // namespace

}  // namespace photo_scorer
