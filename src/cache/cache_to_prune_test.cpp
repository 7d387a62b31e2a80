/*
 * Checks pruning against a real cache file in a temporary folder. The fixture fills three rows
 * through Cache, each test then opens the same path with CacheToPrune, and rowsLeft reads the
 * outcome over a separate RawDatabase, so deletions are seen from outside the object under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "support/cache_files.h"
#include "support/open_cache.h"

namespace photo_scorer {

namespace {

class CacheToPruneTest : public testing::Test {
 protected:
  void SetUp() override {
    // The cache is a local, so it is destroyed before the test body opens the file.
    std::unique_ptr<Cache> cache = openCache(path_);
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(cache->Set(id, 1, 2.5f));
  }

  std::string rowsLeft() {
    // The inner ORDER BY sorts on its one column, so the joined text can be compared as a whole,
    // such as "a b c".
    return RawDatabase(path_).queryText(
        "SELECT group_concat(lr_uuid, ' ') FROM (SELECT lr_uuid FROM scores ORDER BY 1)");
  }

  // Must stay declared before path_, whose initializer calls it.
  TempDir dir_;
  std::string path_ = dir_.file("cache.db");
};

TEST_F(CacheToPruneTest, ListsEveryRowAndRemovesTheOnesGiven) {
  Result<CacheToPrune> cache = CacheToPrune::open(path_, false);
  ASSERT_TRUE(cache) << cache.error().message();
  Result<std::vector<std::string>> ids = cache->ids();
  ASSERT_TRUE(ids) << ids.error().message();
  // The listing's order is not part of what is tested, so it is sorted before comparing.
  std::ranges::sort(*ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{"a", "b", "c"}));
  // "absent" matches no row, and the removal still succeeds.
  EXPECT_TRUE(cache->remove({"a", "c", "absent"}));
  EXPECT_EQ(rowsLeft(), "b");
  EXPECT_TRUE(cache->close());
}

TEST_F(CacheToPruneTest, ReadOnlyListsTheRowsAndRemovesNone) {
  Result<CacheToPrune> cache = CacheToPrune::open(path_, true);
  ASSERT_TRUE(cache) << cache.error().message();
  // A failed listing becomes an empty vector, so it shows up as size 0 instead of 3.
  EXPECT_EQ(cache->ids().value_or(std::vector<std::string>{}).size(), 3u);
  Status removed = cache->remove({"a", "b"});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(),
            "cannot prune the score cache '" + path_ + "': attempt to write a readonly database");
  EXPECT_EQ(rowsLeft(), "a b c");
}

// The path is a file name as it stands: connection options are not read from it.
TEST_F(CacheToPruneTest, MissingFileIsAnErrorAndIsNeverMade) {
  // The second name starts with the path of a real cache, so cutting it at the "?" would open that
  // file and the test would fail.
  for (const std::string& path : {dir_.file("none.db"), path_ + "?_pragma=busy_timeout(0)"}) {
    for (bool readOnly : {true, false}) {
      Result<CacheToPrune> cache = CacheToPrune::open(path, readOnly);
      ASSERT_FALSE(cache) << path;
      EXPECT_EQ(cache.error().message(), "no score cache at '" + path + "': nothing to prune");
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

TEST_F(CacheToPruneTest, FileWithoutTheTableFailsNamingTheFile) {
  std::string path = dir_.file("empty.db");
  // SQLite takes a zero-byte file for an empty database, so open succeeds and the missing table
  // only shows when ids runs its statement.
  writeFileBytes(path, "");
  Result<CacheToPrune> cache = CacheToPrune::open(path, true);
  ASSERT_TRUE(cache) << cache.error().message();
  Result<std::vector<std::string>> ids = cache->ids();
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().message(),
            "cannot prune the score cache '" + path + "': no such table: scores");
}

}  // namespace

}  // namespace photo_scorer
