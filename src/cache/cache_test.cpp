#include "cache/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "cache/statements.h"
#include "support/cache_files.h"
#include "support/open_cache.h"

namespace photo_scorer {

namespace {

TEST(StatementsTest, TextsHaveTheirExactLengths) {
  EXPECT_EQ(kCreateTableStatement.size(), 197u);
  EXPECT_EQ(kLookupStatement.size(), 54u);
  EXPECT_EQ(kStoreStatement.size(), 92u);
}

TEST(NewCacheTest, FreshFileHoldsOnlyTheScoresTableAsWritten) {
  TempDir dir;
  openCache(dir.file("cache.db"));
  RawDatabase raw(dir.file("cache.db"));
  // SQLite keeps the statement from the table name on, without IF NOT EXISTS.
  std::string_view fromName = kCreateTableStatement.substr(kCreateTableStatement.find("scores ("));
  fromName = fromName.substr(0, fromName.rfind(')') + 1);
  EXPECT_EQ(raw.queryText("SELECT sql FROM sqlite_master WHERE name = 'scores'"),
            "CREATE TABLE " + std::string(fromName));
  EXPECT_EQ(raw.queryText("SELECT group_concat(type || ':' || name, ' ') FROM sqlite_master"),
            "table:scores index:sqlite_autoindex_scores_1");
  EXPECT_EQ(raw.queryText("PRAGMA journal_mode"), "delete");
}

TEST(NewCacheTest, EmptyFileBecomesTheCache) {
  TempDir dir;
  writeFileBytes(dir.file("empty.db"), "");
  std::unique_ptr<Cache> cache = openCache(dir.file("empty.db"));
  ASSERT_TRUE(cache->Set("p", 3, 6.5f));
  EXPECT_EQ(cache->Get("p", 3), 6.5f);
}

TEST(NewCacheTest, BareNameCreatesOnlyTheFileInTheCurrentFolder) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  std::unique_ptr<Cache> cache = openCache("bare.db");
  ASSERT_TRUE(cache->Set("p", 1, 2.0f));
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"bare.db"});
}

TEST(NewCacheTest, ExistingCacheKeepsItsRows) {
  TempDir dir;
  ASSERT_TRUE(openCache(dir.file("c.db"))->Set("kept", 9, 4.25f));
  EXPECT_EQ(openCache(dir.file("c.db"))->Get("kept", 9), 4.25f);
}

TEST(NewCacheTest, FileThatIsNoDatabaseFailsAndIsLeftAlone) {
  TempDir dir;
  std::string bytes(4096, 'x');
  writeFileBytes(dir.file("notes.txt"), bytes);
  EXPECT_EQ(newCacheError(dir.file("notes.txt")), "file is not a database (26)");
  EXPECT_EQ(readFileBytes(dir.file("notes.txt")), bytes);
  EXPECT_FALSE(std::filesystem::exists(dir.file("notes.txt-journal")));
}

TEST(NewCacheTest, PathNamingAFolderCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_EQ(newCacheError(dir.file("folder")), "unable to open database file (14)");
}

TEST(NewCacheTest, FolderThatCannotBeMadeFailsBeforeAnyFileIsOpened) {
  TempDir dir;
  writeFileBytes(dir.file("plain"), "x");
  EXPECT_EQ(newCacheError(dir.file("plain/sub/cache.db")),
            "mkdir " + dir.file("plain") + ": Not a directory");
  EXPECT_EQ(readFileBytes(dir.file("plain")), "x");
}

// Root may write any file, so read-only files are opened read-only through an
// SQLite URI, which is what a file the process may only read amounts to. The URIs
// are relative: the folder part of "file:/tmp/x/ro.db" is "file:/tmp/x", which
// NewCache would create in the working folder.
TEST(ReadOnlyCacheTest, WithTheTableLookupsHitAndStoresFail) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  ASSERT_TRUE(openCache("ro.db")->Set("old", 1, 3.5f));
  std::unique_ptr<Cache> cache = openCache("file:ro.db?mode=ro");
  EXPECT_EQ(cache->Get("old", 1), 3.5f);
  Status stored = cache->Set("new", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "attempt to write a readonly database (8)");
  EXPECT_EQ(cache->Get("new", 1), std::nullopt);
}

TEST(ReadOnlyCacheTest, WithoutTheTableStartUpFails) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  RawDatabase("bare.db").exec("CREATE TABLE other (x)");
  EXPECT_EQ(newCacheError("file:bare.db?mode=ro"), "attempt to write a readonly database (8)");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

class CacheTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.file("cache.db");
  std::unique_ptr<Cache> cache_ = openCache(path_);
};

TEST_F(CacheTest, HitsOnlyForTheStoredTime) {
  EXPECT_EQ(cache_->Get("photo", 100), std::nullopt);
  ASSERT_TRUE(cache_->Set("photo", 100, 5.5f));
  EXPECT_EQ(cache_->Get("photo", 100), 5.5f);
  EXPECT_EQ(cache_->Get("photo", 99), std::nullopt);
  EXPECT_EQ(cache_->Get("photo", 101), std::nullopt);
  EXPECT_EQ(cache_->Get("other", 100), std::nullopt);
}

TEST_F(CacheTest, StoreOverNewerOrOlderTimeReplacesTheRow) {
  // The cache's own clock: time() reads a coarser one, which can still show the
  // second before after the cache has seen the next.
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  for (std::int64_t mtime : {std::int64_t{500}, std::int64_t{700}, std::int64_t{200}}) {
    std::int64_t before = now();
    ASSERT_TRUE(cache_->Set("photo", 1000, 1.0f));
    ASSERT_TRUE(cache_->Set("photo", mtime, static_cast<float>(mtime) / 100));
    std::int64_t after = now();
    EXPECT_EQ(cache_->Get("photo", mtime), static_cast<float>(mtime) / 100);
    EXPECT_EQ(cache_->Get("photo", 1000), std::nullopt);
    RawDatabase raw(path_);
    EXPECT_EQ(raw.queryText("SELECT count(*) FROM scores"), "1");
    EXPECT_EQ(raw.queryText("SELECT file_mtime FROM scores"), std::to_string(mtime));
    std::int64_t scoredAt = std::stoll(raw.queryText("SELECT scored_at FROM scores"));
    EXPECT_GE(scoredAt, before);
    EXPECT_LE(scoredAt, after);
  }
}

TEST_F(CacheTest, KeysAreComparedByteForByte) {
  const std::string withNul("a\0b", 3);
  const std::string notUtf8 = "\xff\xfe";
  struct Row {
    std::string id;
    std::int64_t mtime;
    float score;
  };
  const std::vector<Row> rows = {
      {"IMG_0001", 1, 1.0f},      {"img_0001", 1, 2.0f},    {"", 0, 3.0f},
      {"negative", -42, 4.0f},    {withNul, 5, 5.0f},       {"a", 5, 6.0f},
      {notUtf8, INT64_MIN, 7.0f}, {"max", INT64_MAX, 8.0f},
  };
  for (const Row& row : rows) ASSERT_TRUE(cache_->Set(row.id, row.mtime, row.score));
  // An empty view without any bytes behind it is the same empty key.
  EXPECT_EQ(cache_->Get(std::string_view(), 0), 3.0f);
  for (const Row& row : rows) EXPECT_EQ(cache_->Get(row.id, row.mtime), row.score) << row.id;
  EXPECT_EQ(RawDatabase(path_).queryText("SELECT count(*) FROM scores"),
            std::to_string(rows.size()));
}

TEST_F(CacheTest, StoredScoresComeBackExactly) {
  const float values[] = {0.1f,
                          5.123456789f,
                          1.0f + std::numeric_limits<float>::epsilon(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          -3.75f,
                          0.0f};
  for (float value : values) {
    ASSERT_TRUE(cache_->Set("p", 1, value));
    std::optional<float> got = cache_->Get("p", 1).value_or(std::nullopt);
    ASSERT_TRUE(got) << value;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*got), std::bit_cast<std::uint32_t>(value)) << value;
  }
}

TEST_F(CacheTest, NegativeZeroComesBackPositive) {
  ASSERT_TRUE(cache_->Set("p", 1, -0.0f));
  std::optional<float> got = cache_->Get("p", 1).value_or(std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0.0f);
  EXPECT_FALSE(std::signbit(*got));
}

TEST_F(CacheTest, NotANumberIsRefusedAndKeepsThePreviousRow) {
  ASSERT_TRUE(cache_->Set("p", 1, 2.5f));
  Status stored = cache_->Set("p", 2, std::numeric_limits<float>::quiet_NaN());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(),
            "constraint failed: NOT NULL constraint failed: scores.score (1299)");
  EXPECT_EQ(cache_->Get("p", 1), 2.5f);
}

// An infinite score is stored, but reading it back fails: a reply cannot carry
// it, so the photo is scored again instead.
TEST_F(CacheTest, InfiniteScoreIsStoredButNeverAHit) {
  for (float infinity : {INFINITY, -INFINITY}) {
    ASSERT_TRUE(cache_->Set("p", 1, infinity));
    EXPECT_EQ(RawDatabase(path_).queryText("SELECT typeof(score) FROM scores"), "real");
    Result<std::optional<float>> got = cache_->Get("p", 1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "stored score is not a finite number");
  }
}

// Values another program wrote that do not read as a score and a time are a
// damaged row, told apart from a row that is merely for another time.
TEST(ForeignRowsTest, ValuesThatDoNotConvertFailTheLookup) {
  TempDir dir;
  RawDatabase raw(dir.file("foreign.db"));
  raw.exec("CREATE TABLE scores (lr_uuid PRIMARY KEY, file_mtime, score, scored_at)");
  raw.exec(
      "INSERT INTO scores VALUES ('integer', 5, 7, 0), ('null', 5, NULL, 0), "
      "('word', 5, 'abc', 0), ('real_time', 5.5, 7, 0), ('text_time', '5', 7, 0), "
      "('word_stale', 4, 'abc', 0), ('stale', 4, 7, 0)");
  struct Case {
    const char* id;
    std::optional<float> score;
    const char* error;
  };
  const Case cases[] = {
      {"integer", 7.0f, nullptr},
      {"text_time", 7.0f, nullptr},
      {"stale", std::nullopt, nullptr},
      {"absent", std::nullopt, nullptr},
      {"null", std::nullopt, "stored score is not a finite number"},
      {"word", std::nullopt, "stored score is not a finite number"},
      {"word_stale", std::nullopt, "stored score is not a finite number"},
      {"real_time", std::nullopt, "stored file_mtime is not an integer"},
  };
  std::unique_ptr<Cache> cache = openCache(dir.file("foreign.db"));
  for (const Case& c : cases) {
    Result<std::optional<float>> got = cache->Get(c.id, 5);
    if (c.error) {
      ASSERT_FALSE(got) << c.id;
      EXPECT_EQ(got.error().message(), c.error) << c.id;
    } else {
      ASSERT_TRUE(got) << c.id << ": " << got.error().message();
      EXPECT_EQ(*got, c.score) << c.id;
    }
  }
}

// busy_timeout(0) in the path gives back the old behaviour: no waiting at all.
TEST_F(CacheTest, WithoutBusyTimeoutALockOfAnotherConnectionFailsAtOnce) {
  std::unique_ptr<Cache> impatient = openCache(path_ + "?_pragma=busy_timeout(0)");
  ASSERT_TRUE(impatient->Set("p", 1, 4.0f));
  RawDatabase other(path_);
  other.exec("BEGIN EXCLUSIVE");
  Result<std::optional<float>> got = impatient->Get("p", 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "database is locked (5) (SQLITE_BUSY)");
  Status stored = impatient->Set("p", 2, 9.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "database is locked (5) (SQLITE_BUSY)");
  other.exec("COMMIT");
  EXPECT_EQ(impatient->Get("p", 1), 4.0f);
  EXPECT_EQ(impatient->Get("p", 2), std::nullopt);
}

// By default a lookup and a store wait for a lock that another connection holds
// for a moment, and then succeed.
TEST_F(CacheTest, LockHeldBrieflyByAnotherConnectionIsWaitedFor) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  for (bool storing : {false, true}) {
    RawDatabase other(path_);
    other.exec("BEGIN EXCLUSIVE");
    std::thread release([&other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      other.exec("COMMIT");
    });
    if (storing) {
      EXPECT_TRUE(cache_->Set("p", 2, 9.0f));
    } else {
      EXPECT_EQ(cache_->Get("p", 1), 4.0f);
    }
    release.join();
  }
  EXPECT_EQ(cache_->Get("p", 2), 9.0f);
}

TEST_F(CacheTest, MissingTableMissesAndFailsStores) {
  RawDatabase(path_).exec("DROP TABLE scores");
  Result<std::optional<float>> got = cache_->Get("p", 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "SQL logic error: no such table: scores (1)");
  Status stored = cache_->Set("p", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "SQL logic error: no such table: scores (1)");
}

// The statements each connection keeps prepared follow the table when another
// program drops it or makes it anew with its columns in another order.
TEST_F(CacheTest, KeptStatementsFollowTheTableAsAnotherProgramChangesIt) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  ASSERT_EQ(cache_->Get("p", 1), 4.0f);
  RawDatabase other(path_);
  other.exec("DROP TABLE scores");
  Result<std::optional<float>> got = cache_->Get("p", 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "SQL logic error: no such table: scores (1)");
  Status stored = cache_->Set("p", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "SQL logic error: no such table: scores (1)");

  other.exec(
      "CREATE TABLE scores (scored_at INTEGER, score REAL, lr_uuid TEXT PRIMARY KEY, "
      "file_mtime INTEGER)");
  other.exec("INSERT INTO scores VALUES (0, 7.5, 'p', 1)");
  EXPECT_EQ(cache_->Get("p", 1), 7.5f);
  ASSERT_TRUE(cache_->Set("q", 2, 3.25f));
  EXPECT_EQ(other.queryText("SELECT lr_uuid || ' ' || file_mtime || ' ' || score FROM scores "
                            "WHERE lr_uuid = 'q'"),
            "q 2 3.25");
}

// A call gives back its hold on the file before it returns, whether its statement
// found a row, found none or stored one: a program that takes the file for itself
// at once, without waiting, meets no lock of the cache's.
TEST_F(CacheTest, EveryCallReleasesItsLockBeforeReturning) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  RawDatabase other(path_);
  const std::function<void()> calls[] = {
      [&] { EXPECT_EQ(cache_->Get("p", 1), 4.0f); },
      [&] { EXPECT_EQ(cache_->Get("p", 2), std::nullopt); },
      [&] { EXPECT_EQ(cache_->Get("absent", 1), std::nullopt); },
      [&] { EXPECT_TRUE(cache_->Set("p", 3, 5.0f)); },
  };
  for (const std::function<void()>& call : calls) {
    call();
    other.exec("BEGIN EXCLUSIVE");
    other.exec("COMMIT");
  }
}

// Whether another program can take the file for itself at once, without waiting.
bool otherProgramCanTakeTheFile(RawDatabase& other) {
  if (sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  other.exec("COMMIT");
  return true;
}

// Lookups made together read inside one transaction, which holds the file from
// their first get until the kLookupsPerRead-th, ends there, begins again at the
// next get and ends when they go away.
TEST_F(CacheTest, LookupsHoldTheFileForAThousandGetsAtMost) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  RawDatabase other(path_);
  other.exec("PRAGMA busy_timeout = 0");
  {
    CacheLookups lookups = cache_->lookups();
    EXPECT_TRUE(otherProgramCanTakeTheFile(other)) << "nothing is read before the first get";
    for (int i = 1; i < kLookupsPerRead; ++i) {
      Result<std::optional<float>> got = lookups.get(i % 2 ? "p" : "absent", 1);
      ASSERT_TRUE(got);
      ASSERT_EQ(*got, i % 2 ? std::optional(4.0f) : std::nullopt);
    }
    EXPECT_FALSE(otherProgramCanTakeTheFile(other));
    EXPECT_EQ(lookups.get("p", 1), 4.0f);
    EXPECT_TRUE(otherProgramCanTakeTheFile(other));
    // A row written between two transactions is seen by the next one.
    other.exec("INSERT INTO scores VALUES ('q', 2, 6.5, 0)");
    EXPECT_EQ(lookups.get("q", 2), 6.5f);
    EXPECT_FALSE(otherProgramCanTakeTheFile(other));
    CacheLookups moved = std::move(lookups);
    EXPECT_FALSE(otherProgramCanTakeTheFile(other));
    EXPECT_EQ(moved.get("p", 1), 4.0f);
  }
  EXPECT_TRUE(otherProgramCanTakeTheFile(other));
  // The connection went back without a transaction: a store after the lookups
  // meets no lock of theirs, and other lookups see what it stored.
  ASSERT_TRUE(cache_->Set("p", 2, 5.0f));
  EXPECT_TRUE(otherProgramCanTakeTheFile(other));
  EXPECT_EQ(cache_->lookups().get("p", 2), 5.0f);
  EXPECT_EQ(cache_->Get("p", 2), 5.0f);
}

// Rows another program writes between two sets of lookups are seen by the later.
TEST_F(CacheTest, LookupsSeeRowsWrittenBeforeThem) {
  EXPECT_EQ(cache_->lookups().get("p", 1), std::nullopt);
  RawDatabase(path_).exec("INSERT INTO scores VALUES ('p', 1, 2.5, 0)");
  EXPECT_EQ(cache_->lookups().get("p", 1), 2.5f);
  RawDatabase(path_).exec("UPDATE scores SET file_mtime = 3");
  CacheLookups lookups = cache_->lookups();
  EXPECT_EQ(lookups.get("p", 1), std::nullopt);
  EXPECT_EQ(lookups.get("p", 3), 2.5f);
}

// A lock another program holds is waited for as Cache::Get waits for it: with no
// waiting each get fails at once with the same error, and the same lookups read
// again once it is gone; one held for a moment is waited for and then read.
TEST_F(CacheTest, LookupsWaitForALockOfAnotherProgramAsGetDoes) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  {
    std::unique_ptr<Cache> impatient = openCache(path_ + "?_pragma=busy_timeout(0)");
    CacheLookups lookups = impatient->lookups();
    RawDatabase other(path_);
    other.exec("BEGIN EXCLUSIVE");
    for (int attempt = 0; attempt < 2; ++attempt) {
      Result<std::optional<float>> got = lookups.get("p", 1);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), "database is locked (5) (SQLITE_BUSY)");
    }
    other.exec("COMMIT");
    EXPECT_EQ(lookups.get("p", 1), 4.0f);
  }
  RawDatabase other(path_);
  other.exec("BEGIN EXCLUSIVE");
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cache_->lookups().get("p", 1), 4.0f);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  release.join();
}

// While lookups hold the file, a store waits for them (and, with no waiting,
// fails): which is why the score flow drops its lookups before storing.
TEST_F(CacheTest, StoreMeetsTheLockOfOpenLookups) {
  std::unique_ptr<Cache> impatient = openCache(path_ + "?_pragma=busy_timeout(0)");
  ASSERT_TRUE(impatient->Set("p", 1, 4.0f));
  {
    CacheLookups lookups = impatient->lookups();
    ASSERT_EQ(lookups.get("p", 1), 4.0f);
    Status stored = impatient->Set("p", 2, 9.0f);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "database is locked (5) (SQLITE_BUSY)");
  }
  EXPECT_TRUE(impatient->Set("p", 2, 9.0f));
}

// Closing finalizes the statements that the connections keep, without which
// SQLite would refuse to close them; the file then opens again as before.
TEST_F(CacheTest, CloseAfterUseClosesTheFileAndItOpensAgain) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  ASSERT_EQ(cache_->Get("p", 1), 4.0f);
  ASSERT_TRUE(cache_->Close());
  EXPECT_EQ(openHandles(path_), 0);
  std::unique_ptr<Cache> reopened = openCache(path_);
  EXPECT_EQ(reopened->Get("p", 1), 4.0f);
  EXPECT_TRUE(reopened->Set("p", 2, 6.0f));
  EXPECT_EQ(reopened->Get("p", 2), 6.0f);
}

TEST_F(CacheTest, ClosedCacheMissesAndFails) {
  ASSERT_TRUE(cache_->Set("p", 1, 4.0f));
  EXPECT_TRUE(cache_->Close());
  Result<std::optional<float>> got = cache_->Get("p", 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "database is closed");
  Status stored = cache_->Set("p", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "database is closed");
}

// Each thread stores scores that encode their time, so a hit whose score does
// not belong to its time would be a torn row. Stores and lookups wait for each
// other's locks, so none fails; nothing may crash or mix.
TEST_F(CacheTest, ManyThreadsStoreAndLookUpWithoutTornRows) {
  // Eight threads queue for one write lock; on a busy machine a store may wait
  // longer than the default 5 s, which is not what this test is about.
  cache_ = openCache(path_ + "?_pragma=busy_timeout(600000)");
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  constexpr int kIds = 5;
  auto scoreOf = [](std::int64_t mtime) { return static_cast<float>(mtime % 1000) / 8; };
  std::atomic<int> torn = 0, hits = 0, stores = 0, failedLookups = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::string id = "photo" + std::to_string((t + round) % kIds);
        std::int64_t mtime = t * 100000 + round;
        if (cache_->Set(id, mtime, scoreOf(mtime))) ++stores;
        for (std::int64_t probe : {mtime, mtime - 1}) {
          Result<std::optional<float>> got = cache_->Get(id, probe);
          if (!got) ++failedLookups;
          if (!got || !*got) continue;
          ++hits;
          if (**got != scoreOf(probe)) ++torn;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(stores, kThreads * kRounds);
  EXPECT_EQ(failedLookups, 0);
  EXPECT_GT(hits, 0);
  RawDatabase raw(path_);
  EXPECT_EQ(raw.queryText("SELECT count(*) FROM scores"), std::to_string(kIds));
  EXPECT_EQ(raw.queryText("SELECT count(*) FROM scores WHERE score != (file_mtime % 1000) / 8.0"),
            "0");
}

TEST(CacheReopenIfReplacedTest, OtherDatabasesAreNeverReopened) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  const char* names[] = {"kept.db",
                         "kept.db?_pragma=busy_timeout(100)",
                         ":memory:",
                         "",
                         "file::memory:",
                         "file:mem?mode=memory",
                         "file:shared?mode=memory&cache=shared",
                         "file:pages.db?vfs=memdb"};
  for (const char* name : names) {
    std::unique_ptr<Cache> cache = openCache(name);
    ASSERT_TRUE(cache->Set("p", 1, 2.0f)) << name;
    EXPECT_EQ(cache->reopenIfReplaced(), false) << name;
    EXPECT_EQ(cache->reopenIfReplaced(), false) << name;
    EXPECT_EQ(cache->Get("p", 1), 2.0f) << name;
  }
  // A file changed in place by another program is still the same file.
  std::unique_ptr<Cache> cache = openCache("kept.db");
  RawDatabase("kept.db").exec("DELETE FROM scores");
  EXPECT_EQ(cache->reopenIfReplaced(), false);
  EXPECT_EQ(cache->Get("p", 1), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists("pages.db"));
}

}  // namespace

}  // namespace photo_scorer
