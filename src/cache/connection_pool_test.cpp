/*
 * Reads settings back from lent connections to check what each one was opened with. The tests hold
 * several connections at once, because one handed back would be lent again and no new one would be
 * opened. The last test covers a path that cannot be opened.
 */
#include "cache/connection_pool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cache_files.h"

namespace photo_scorer {

namespace {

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
  // A statement that does not prepare gives "", which equals none of the expected values, so the
  // caller's check fails.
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
      // SQLite reports synchronous as a number, and 2 is FULL.
      EXPECT_EQ(pragmaValue(connection, "PRAGMA synchronous"), "2") << c.options;
    }
  }
}

TEST(ConnectionPoolTest, FailedOpenReportsSqlitesMessage) {
  TempDir dir;
  // SQLite creates a missing file but not a missing directory, so the open fails with
  // SQLITE_CANTOPEN, which is 14. The constructor opens nothing, so the error first shows in
  // acquire.
  ConnectionPool pool(dir.file("missing/pool.db"));
  Result<PooledConnection> connection = pool.acquire();
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().message(), "unable to open database file (14)");
}

}  // namespace

}  // namespace photo_scorer
