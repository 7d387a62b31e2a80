// Connection options in the cache path, after a "?" that is not its first
// character, checked through NewCache on real files.
#include <gtest/gtest.h>

#include "cache/cache.h"
#include "support/cache_files.h"

namespace photo_scorer {

namespace {

struct OptionCase {
  const char* name;
  const char* query;  // what follows "cache.db?"
  const char* error;  // empty when the open succeeds
  bool fileMade;      // whether cache.db exists afterwards
};

const OptionCase kCases[] = {
    {"unknown_options_ignored", "mode=ro&cache=shared&_busy_timeout=5000", "", true},
    {"empty_query", "", "", true},
    {"conflicting_vfs", "vfs=unix&vfs=unix-none&vfs=unix",
     "conflicting vfs query parameters: [unix unix-none unix]", false},
    {"unknown_vfs", "vfs=nosuch", "SQL logic error: no such vfs: nosuch (1)", false},
    {"time_format_sqlite", "_time_format=sqlite", "", true},
    {"time_format_other", "_time_format=SQLite", "unknown _time_format \"SQLite\"", true},
    {"txlock_any_case", "_txlock=ImMeDiAtE&_txlock=bogus", "", true},
    {"txlock_deferred", "_txlock=deferred", "", true},
    {"txlock_exclusive", "_txlock=EXCLUSIVE", "", true},
    {"txlock_other", "_txlock=lazy", "unknown _txlock \"lazy\"", true},
    {"txlock_escaped", "_txlock=a%22b%5C%0A%09%01%7F%C2%85%E2%82%AC%FF+c",
     "unknown _txlock \"a\\\"b\\\\\\n\\t\\x01\\x7f\\u0085\xE2\x82\xAC\\xff c\"", true},
    {"bad_escape", "_txlock=%zz", "invalid URL escape \"%zz\"", false},
    {"short_escape", "_pragma=x%4", "invalid URL escape \"%4\"", false},
    {"pragma_fails", "_pragma=no such thing", "SQL logic error: near \"such\": syntax error (1)",
     true},
};

class ConnectionOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ConnectionOptionsTest, OpensOrFailsWithItsText) {
  const OptionCase& c = GetParam();
  TempDir dir;
  Result<std::unique_ptr<Cache>> cache = NewCache(dir.file("cache.db") + "?" + c.query);
  if (*c.error == '\0') {
    EXPECT_TRUE(cache) << cache.error().message();
  } else {
    ASSERT_FALSE(cache);
    EXPECT_EQ(cache.error().message(), c.error);
  }
  EXPECT_EQ(std::filesystem::exists(dir.file("cache.db")), c.fileMade);
  // A single entry also shows that no journal stayed behind and that no file was made under a name
  // that still holds the query.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.fileMade ? 1 : 0);
}

// GoogleTest builds the test names from these row names, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Queries, ConnectionOptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionOptionsTest, PragmasRunInQueryOrder) {
  TempDir dir;
  std::string path = dir.file("cache.db");
  ASSERT_TRUE(NewCache(path + "?_pragma=user_version=1&_pragma=journal_mode%3DWAL&"
                              "_pragma=user_version%3D2"));
  RawDatabase raw(path);
  EXPECT_EQ(raw.queryText("PRAGMA user_version"), "2");
  EXPECT_EQ(raw.queryText("PRAGMA journal_mode"), "wal");
}

TEST(ConnectionOptionsTest, PragmaShapesEveryConnection) {
  TempDir dir;
  std::string path = dir.file("cache.db");
  ASSERT_TRUE(NewCache(path));
  std::unique_ptr<Cache> cache = std::move(*NewCache(path + "?_pragma=query_only(1)"));
  Status stored = cache->Set("p", 1, 1.0f);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "attempt to write a readonly database (8)");
}

TEST(ConnectionOptionsTest, FileUriGoesToSqliteWhole) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  // With mode=ro SQLite does not create a file, so a plain open makes it first.
  ASSERT_TRUE(NewCache("cache.db"));
  // SQLite reads mode=ro from the URI; the cache reads _pragma from the same query.
  std::unique_ptr<Cache> cache = std::move(*NewCache("file:cache.db?mode=ro&_pragma=user_version"));
  EXPECT_FALSE(cache->Set("p", 1, 1.0f));
  // A second entry would mean that the URI had been taken as a literal file name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace

}  // namespace photo_scorer
