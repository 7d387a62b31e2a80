// The cache's files and folders under Linux's permission bits, and an open cache
// file or its folder removed, which Linux allows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "cache/cache.h"
#include "support/cache_files.h"
#include "support/open_cache.h"

namespace photo_scorer {

namespace {

TEST(NewCacheTest, CreatesMissingFoldersWithMode0755) {
  TempDir dir;
  mode_t mask = umask(0);
  umask(mask);
  std::string path = dir.file("a/./b//c/../d/cache.db");
  std::unique_ptr<Cache> cache = openCache(path);
  EXPECT_EQ(cache->Get("photo", 1), std::nullopt);
  for (const char* folder : {"a", "a/b", "a/b/d"}) {
    struct stat info;
    ASSERT_EQ(stat(dir.file(folder).c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0755 & ~mask) << folder;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("a/b/c")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("a/b/d/cache.db")));
}

TEST(NewCacheTest, FolderWithoutWritePermissionFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  TempDir dir;
  std::filesystem::create_directory(dir.file("locked"));
  std::filesystem::permissions(
      dir.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(newCacheError(dir.file("locked/sub/cache.db")),
            "mkdir " + dir.file("locked/sub") + ": Permission denied");
}

TEST(ReadOnlyCacheTest, FileWithoutWritePermissionOpensReadOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  ASSERT_TRUE(openCache(dir.file("ro.db"))->Set("old", 1, 3.5f));
  std::filesystem::permissions(dir.file("ro.db"), std::filesystem::perms::owner_read);
  std::unique_ptr<Cache> cache = openCache(dir.file("ro.db"));
  EXPECT_EQ(cache->Get("old", 1), 3.5f);
  Status stored = cache->Set("new", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "attempt to write a readonly database (8)");
}

// While the path cannot be opened again the cache answers from the file it has,
// which no longer takes stores; a later call opens the path once it can.
TEST(CacheReopenIfReplacedTest, FailedReopenGoesOnWithTheOldFileAndIsTriedAgain) {
  TempDir dir;
  std::string path = dir.file("folder/cache.db");
  std::unique_ptr<Cache> cache = openCache(path);
  ASSERT_TRUE(cache->Set("old", 1, 4.0f));
  std::filesystem::remove_all(dir.file("folder"));
  writeFileBytes(dir.file("folder"), "x");

  Result<bool> reopened = cache->reopenIfReplaced();
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error().message(), "mkdir " + dir.file("folder") + ": Not a directory");
  EXPECT_EQ(cache->Get("old", 1), 4.0f);
  Status stored = cache->Set("new", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "attempt to write a readonly database (1032)");
  EXPECT_EQ(readFileBytes(dir.file("folder")), "x");

  std::filesystem::remove(dir.file("folder"));
  EXPECT_EQ(cache->reopenIfReplaced(), true);
  EXPECT_EQ(cache->Get("old", 1), std::nullopt);
  EXPECT_TRUE(cache->Set("new", 1, 1.0f));
  EXPECT_EQ(RawDatabase(path).queryText("SELECT lr_uuid FROM scores"), "new");
  EXPECT_EQ(openHandles(path + " (deleted)"), 0);
}

// Threads store and look up while the file is deleted and reopened under them
// again and again. A call that meets the deleted file may fail, but nothing may
// crash or tear a row, every connection to a deleted file is closed in the end,
// and stores after the last reopen all land in the file at the path.
TEST(CacheReopenIfReplacedTest, CallsRunningDuringReopensEndOnTheOldFileAndCloseIt) {
  TempDir dir;
  std::string path = dir.file("cache.db");
  // Stores queue for one write lock; on a busy machine one may wait longer than
  // the default 5 s, which is not what this test is about.
  std::unique_ptr<Cache> cache = openCache(path + "?_pragma=busy_timeout(600000)");
  constexpr int kThreads = 4;
  constexpr int kReopens = 6;
  auto scoreOf = [](std::int64_t mtime) { return static_cast<float>(mtime % 1000) / 8; };
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0, stores = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::int64_t round = 0; !stop; ++round) {
        std::string id = "photo" + std::to_string(t);
        std::int64_t mtime = t * 100000 + round;
        if (cache->Set(id, mtime, scoreOf(mtime))) ++stores;
        Result<std::optional<float>> got = cache->Get(id, mtime);
        if (got && *got && **got != scoreOf(mtime)) ++torn;
      }
    });
  }
  for (int i = 0; i < kReopens; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::filesystem::remove(path);
    Result<bool> reopened = cache->reopenIfReplaced();
    EXPECT_EQ(reopened, true) << i << ": " << (reopened ? "" : reopened.error().message());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(torn, 0);
  EXPECT_GT(stores, 0);
  EXPECT_EQ(openHandles(path + " (deleted)"), 0);
  EXPECT_LE(openHandles(path), 2);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(cache->Set("after" + std::to_string(t), 1, 1.0f)) << t;
  }
  EXPECT_EQ(RawDatabase(path).queryText("SELECT count(*) FROM scores WHERE lr_uuid LIKE 'after%'"),
            std::to_string(kThreads));
}

// The ways a user makes the file at the cache's path another one, and the ids
// that the file there holds once the cache has stored "new" into it.
struct ReplaceCase {
  const char* name;
  std::function<void(const TempDir& dir, const std::string& path)> replace;
  const char* rowsAfter;
};

class CacheReopenTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(CacheReopenTest, ReplacedFileIsOpenedAgainAndTheOldOneClosed) {
  TempDir dir;
  std::string path = dir.file("folder/cache.db");
  std::unique_ptr<Cache> cache = openCache(path);
  ASSERT_TRUE(cache->Set("old", 1, 4.0f));
  EXPECT_EQ(cache->reopenIfReplaced(), false);

  GetParam().replace(dir, path);
  EXPECT_EQ(cache->reopenIfReplaced(), true);
  EXPECT_EQ(cache->reopenIfReplaced(), false);

  EXPECT_EQ(cache->Get("old", 1), std::nullopt);
  ASSERT_TRUE(cache->Set("new", 2, 5.0f));
  EXPECT_EQ(cache->Get("new", 2), 5.0f);
  EXPECT_EQ(RawDatabase(path).queryText(
                "SELECT group_concat(lr_uuid, ' ') FROM (SELECT lr_uuid FROM scores ORDER BY 1)"),
            GetParam().rowsAfter);
  EXPECT_EQ(openHandles(path + " (deleted)"), 0);
  EXPECT_EQ(openHandles(path), 1);
}

// Another cache file, holding "other", moved over `path`.
void moveAnotherCacheOver(const TempDir& dir, const std::string& path) {
  ASSERT_TRUE(openCache(dir.file("other.db"))->Set("other", 1, 7.5f));
  std::filesystem::rename(dir.file("other.db"), path);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CacheReopenTest,
    testing::Values(ReplaceCase{"Deleted",
                                [](const TempDir&, const std::string& path) {
                                  std::filesystem::remove(path);
                                },
                                "new"},
                    ReplaceCase{"DeletedWithItsFolder",
                                [](const TempDir& dir, const std::string&) {
                                  std::filesystem::remove_all(dir.file("folder"));
                                },
                                "new"},
                    ReplaceCase{"ReplacedByAnotherCache", moveAnotherCacheOver, "new other"},
                    ReplaceCase{"ReplacedByAnEmptyFile",
                                [](const TempDir& dir, const std::string& path) {
                                  writeFileBytes(dir.file("empty"), "");
                                  std::filesystem::rename(dir.file("empty"), path);
                                },
                                "new"}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace photo_scorer
