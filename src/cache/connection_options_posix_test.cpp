// Cache files under Linux's rules for names (any byte but "/" and NUL in a name),
// and SQLite's ways to reach files on Linux (its VFS), named in the query.
#include <gtest/gtest.h>

#include <filesystem>

#include "cache/cache.h"
#include "support/cache_files.h"

namespace photo_scorer {

namespace {

TEST(ConnectionOptionsTest, LeadingQuestionMarkIsPartOfTheName) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  ASSERT_TRUE(NewCache("?_pragma=user_version=3"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("?_pragma=user_version=3")));
  EXPECT_EQ(RawDatabase(dir.file("?_pragma=user_version=3")).queryText("PRAGMA user_version"), "0");
}

TEST(ConnectionOptionsTest, LinuxVfsNamedOnceOrTwiceOpens) {
  for (const char* query : {"vfs=unix-dotfile", "vfs=unix&vfs=unix"}) {
    TempDir dir;
    Result<std::unique_ptr<Cache>> cache = NewCache(dir.file("cache.db") + "?" + query);
    EXPECT_TRUE(cache) << query << ": " << cache.error().message();
    EXPECT_TRUE(std::filesystem::exists(dir.file("cache.db"))) << query;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << query;
  }
}

}  // namespace

}  // namespace photo_scorer
