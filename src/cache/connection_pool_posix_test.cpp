// The pool's connections counted by the descriptors that Linux lists for the
// process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cache/connection_pool.h"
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

}  // namespace

}  // namespace photo_scorer
