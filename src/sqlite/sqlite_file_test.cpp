/*
 * Checks the SQLite wrapper against real database files, each in a temporary folder of its own
 * test. Error messages are compared whole, so both the prefix and SQLite's own wording are fixed
 * here. Locking is checked through a second connection without a busy timeout, which shows at once
 * whether the first one still holds a lock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite/sqlite.h"
#include "support/cache_files.h"

namespace photo_scorer {

namespace {

constexpr int kCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// A failed opening throws, which ends the calling test with the message, so the tests can use the
// file without checking it.
SqliteFile openFile(const std::string& path, int flags = kCreate) {
  Result<SqliteFile> file = SqliteFile::open(path, flags, "file '" + path + "': ");
  if (!file) throw std::runtime_error(file.error().message());
  return std::move(*file);
}

// Each error starts with the owner's prefix; what the caller was doing comes between
// it and SQLite's message when given.
TEST(SqliteFileTest, ErrorsStartWithThePrefixAndTellWhatWasBeingDone) {
  TempDir dir;
  std::string missing = dir.file("none.db");
  struct Case {
    std::string_view doing;
    std::string message;
  };
  const Case cases[] = {
      {{}, "file '" + missing + "': unable to open database file"},
      {"cannot open", "file '" + missing + "': cannot open: unable to open database file"},
  };
  for (const Case& c : cases) {
    // Without SQLITE_OPEN_CREATE a missing file is an error; the check after the loop makes sure
    // that none was created on the way.
    Result<SqliteFile> file =
        SqliteFile::open(missing, SQLITE_OPEN_READWRITE, "file '" + missing + "': ", c.doing);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));

  std::string path = dir.file("a.db");
  SqliteFile file = openFile(path);
  EXPECT_EQ(file.execute("SELECT * FROM nowhere").error().message(),
            "file '" + path + "': no such table: nowhere");
  EXPECT_EQ(file.execute("SELECT * FROM nowhere", "cannot read").error().message(),
            "file '" + path + "': cannot read: no such table: nowhere");
  EXPECT_EQ(file.prepare("SELECT * FROM nowhere").error().message(),
            "file '" + path + "': no such table: nowhere");
  EXPECT_EQ(file.texts("SELECT * FROM nowhere").error().message(),
            "file '" + path + "': no such table: nowhere");
}

TEST(SqliteFileTest, TextsAreTheFirstColumnOfEveryRowByteForByte) {
  TempDir dir;
  SqliteFile file = openFile(dir.file("a.db"));
  // Column b is there to fix the order of the rows. The values of a cover the conversions: text,
  // NULL as an empty string, a blob of four bytes with a zero as its second, and a number as its
  // decimal text.
  ASSERT_TRUE(file.execute(
      "CREATE TABLE t (a, b); INSERT INTO t VALUES ('x', 1), (NULL, 2), (x'61006263', 3), (4, 4)"));
  Result<std::vector<std::string>> texts = file.texts("SELECT a FROM t ORDER BY b");
  ASSERT_TRUE(texts) << texts.error().message();
  EXPECT_EQ(*texts, (std::vector<std::string>{"x", "", std::string("a\0bc", 4), "4"}));
}

// A value that fails leaves every row as it was, the ones before it too.
TEST(SqliteFileTest, RunForEachChangesAllRowsOrNone) {
  TempDir dir;
  std::string path = dir.file("a.db");
  SqliteFile file = openFile(path);
  ASSERT_TRUE(file.execute("CREATE TABLE t (a TEXT PRIMARY KEY CHECK (a <> 'bad'))"));
  EXPECT_TRUE(file.runForEach("INSERT INTO t VALUES (?)", {"1", "2"}));
  // "3" is inserted before "bad" breaks the CHECK, so the rollback has to take it back; "4" is
  // never reached.
  Status failed = file.runForEach("INSERT INTO t VALUES (?)", {"3", "bad", "4"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "file '" + path + "': CHECK constraint failed: a <> 'bad'");
  EXPECT_EQ(file.texts("SELECT a FROM t ORDER BY a"), (std::vector<std::string>{"1", "2"}));
  // Deleting "absent" matches no row, yet the step still ends in SQLITE_DONE, so it counts as
  // success and "2" stays deleted.
  EXPECT_TRUE(file.runForEach("DELETE FROM t WHERE a = ?", {"2", "absent"}));
  EXPECT_EQ(file.texts("SELECT a FROM t"), std::vector<std::string>{"1"});
  // No transaction is left open: another connection writes at once.
  RawDatabase other(path);
  other.exec("PRAGMA busy_timeout = 0; INSERT INTO t VALUES ('5')");
}

TEST(SqliteFileTest, ReadOnlyFileRefusesWrites) {
  TempDir dir;
  std::string path = dir.file("a.db");
  // The temporary connection is closed at the end of this statement. The table has to exist by
  // then, as the read-only connection below could create neither file nor table.
  openFile(path).execute("CREATE TABLE t (a)");
  SqliteFile file = openFile(path, SQLITE_OPEN_READONLY);
  EXPECT_EQ(file.execute("INSERT INTO t VALUES (1)").error().message(),
            "file '" + path + "': attempt to write a readonly database");
}

TEST(SqliteFileTest, CloseWaitsForEveryStatementToBeFinalized) {
  TempDir dir;
  std::string path = dir.file("a.db");
  SqliteFile file = openFile(path);
  Result<Statement> statement = file.prepare("SELECT 1");
  ASSERT_TRUE(statement);
  Status refused = file.close();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "file '" + path +
                "': unable to close due to unfinalized statements or unfinished "
                "backups");
  // Destroys the held statement, which finalizes it; sqlite3_reset would merely rewind it, and
  // closing would still be refused.
  statement->reset();
  EXPECT_TRUE(file.close());
}

// A statement in use ends its read when it goes away, so another connection may
// write at once; its bindings are gone too.
TEST(SqliteFileTest, StatementInUseReleasesItsReadAndItsBindings) {
  TempDir dir;
  std::string path = dir.file("a.db");
  SqliteFile file = openFile(path);
  ASSERT_TRUE(file.execute("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2)"));
  Result<Statement> select = file.prepare("SELECT a, ?1 FROM t");
  ASSERT_TRUE(select);
  RawDatabase other(path);
  other.exec("PRAGMA busy_timeout = 0");
  {
    StatementInUse inUse(select->get());
    bindText(inUse.get(), 1, "bound");
    // Stopping at the first of two rows leaves the SELECT unfinished, and with it the shared lock
    // that keeps the other connection from committing.
    ASSERT_EQ(sqlite3_step(inUse.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_exec(other.get(), "INSERT INTO t VALUES (3)", nullptr, nullptr, nullptr),
              SQLITE_BUSY);
  }
  other.exec("INSERT INTO t VALUES (3)");
  // The same prepared statement runs again from its first row; ?1, bound to "bound" before, now
  // reads as NULL.
  ASSERT_EQ(sqlite3_step(select->get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_type(select->get(), 1), SQLITE_NULL);
}

}  // namespace

}  // namespace photo_scorer
