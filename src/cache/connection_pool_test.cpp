#include "cache/connection_pool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cache/test_support.h"

namespace {

// How many file descriptors of this process name `path`: one per open
// connection, as SQLite holds the database file open for a connection's life.
int openHandles(const std::string& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
  }
  return count;
}

TEST(ConnectionPoolTest, OpensOnDemandAndKeepsTwoIdle) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  {
    std::vector<PooledConnection> lent;
    for (int i = 0; i < 4; ++i) lent.push_back(std::move(*pool.Acquire()));
    EXPECT_EQ(openHandles(path), 4);
  }
  EXPECT_EQ(openHandles(path), 2);
  {
    PooledConnection first = std::move(*pool.Acquire());
    PooledConnection second = std::move(*pool.Acquire());
    EXPECT_EQ(openHandles(path), 2);
    EXPECT_NE(first.get(), second.get());
  }
  EXPECT_EQ(openHandles(path), 2);
  EXPECT_TRUE(pool.Close());
  EXPECT_EQ(openHandles(path), 0);
}

TEST(ConnectionPoolTest, CloseWaitsForLentConnectionsToComeBack) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path);
  {
    PooledConnection lent = std::move(*pool.Acquire());
    { PooledConnection idle = std::move(*pool.Acquire()); }
    EXPECT_TRUE(pool.Close());
    EXPECT_EQ(openHandles(path), 1);
    // The lent connection still works for its borrower until it is handed back.
    EXPECT_EQ(sqlite3_exec(lent.get(), "SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(openHandles(path), 0);
  Result<PooledConnection> after = pool.Acquire();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), "database is closed");
}

TEST(ConnectionPoolTest, EveryNewConnectionGetsTheOptions) {
  TempDir dir;
  std::string path = dir.file("pool.db");
  ConnectionPool pool(path + "?_pragma=cache_size%3D-123");
  std::vector<PooledConnection> lent;
  for (int i = 0; i < 3; ++i) lent.push_back(std::move(*pool.Acquire()));
  for (const PooledConnection& connection : lent) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection.get(), "PRAGMA cache_size", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), -123);
    sqlite3_finalize(statement);
  }
}

TEST(ConnectionPoolTest, FailedOpenReportsSqlitesMessage) {
  TempDir dir;
  ConnectionPool pool(dir.file("missing/pool.db"));
  Result<PooledConnection> connection = pool.Acquire();
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().message(), "unable to open database file (14)");
}

}  // namespace
