/*
 * Exercises PhotoContents against real SQLite files in temporary folders. The object under test
 * comes from openContents, while entries reads the same file over a plain connection of its own,
 * so the checks see what reached the disk and not just what the object answers. Photos are stood
 * for by fixed hashes and made-up paths; no image is opened. The last test only compares strings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "photos/photos.h"
#include "support/cache_files.h"

namespace photo_scorer {
namespace {

// The two differ at every position, and they are passed straight in as keys, so no photo has to
// exist at the paths used below.
const ContentHash kSunset{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const ContentHash kStorm{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
const ContentModel kModel{"0123456789abcdef", true};

// ASSERT macros cannot be used in a function that returns a value, so a failed open is recorded
// here with its message and gives null; callers must check the pointer before using it.
std::unique_ptr<PhotoContents> openContents(const std::string& path, ContentModel model) {
  auto contents = PhotoContents::open(path, std::move(model));
  if (!contents) ADD_FAILURE() << contents.error().message();
  return contents ? std::move(*contents) : nullptr;
}

// Every entry's model, orientation, id and time, as another program reads the file.
std::set<std::tuple<std::string, int, std::string, std::int64_t>> entries(const std::string& path) {
  // A set makes the result independent of row order. Rows equal in all four columns would merge,
  // as hash and score are not selected, so tests that count entries give each photo its own path.
  std::set<std::tuple<std::string, int, std::string, std::int64_t>> rows;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT model, upright, id, file_mtime FROM contents", -1, &select,
                     nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    // The text is copied into strings here because SQLite's column pointers hold only until the
    // next step or finalize.
    rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                 sqlite3_column_int(select, 1),
                 reinterpret_cast<const char*>(sqlite3_column_text(select, 2)),
                 sqlite3_column_int64(select, 3));
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

TEST(PhotoContents, AnswersTheBytesItWasToldOfAndNoOthers) {
  TempDir dir;
  std::string path = dir.file("deep/folder/photo-contents.sqlite");
  auto contents = openContents(path, kModel);
  ASSERT_TRUE(contents);
  // 7.25, like the other scores used here, is exact in binary, so it can be compared with
  // EXPECT_EQ after its trip through the database.
  ASSERT_TRUE(contents->remember(kSunset, "/old/sunset.jpg", 100, 7.25f));

  auto hit = contents->recognise(kSunset, "/new/sunset.jpg", 100);
  ASSERT_TRUE(hit) << hit.error().message();
  EXPECT_EQ(*hit, 7.25f);
  // A miss is a successful result holding nullopt, distinct from a failed one, hence the two
  // checks.
  auto miss = contents->recognise(kStorm, "/new/storm.jpg", 100);
  ASSERT_TRUE(miss) << miss.error().message();
  EXPECT_EQ(*miss, std::nullopt);
  // A miss leaves no entry behind.
  EXPECT_EQ(entries(path).size(), 1u);
}

// The fallback of 7.0f keeps an error from passing for a miss: a failed call would give 7, not the
// nullopt expected.
TEST(PhotoContents, APhotoWhereItWasLastSeenIsNotRecognised) {
  TempDir dir;
  std::string path = dir.file("photo-contents.sqlite");
  auto contents = openContents(path, kModel);
  ASSERT_TRUE(contents);
  ASSERT_TRUE(contents->remember(kSunset, "/old/sunset.jpg", 100, 7.25f));
  // Touched in place: scored again, as before.
  EXPECT_EQ(contents->recognise(kSunset, "/old/sunset.jpg", 200).value_or(7.0f), std::nullopt);
  // The time is still 100, not 200: a call that recognises nothing leaves the entry as it was.
  EXPECT_THAT(entries(path), testing::ElementsAre(std::tuple(kModel.sha256Prefix, 1,
                                                             std::string("/old/sunset.jpg"), 100)));
}

TEST(PhotoContents, KeysEntriesByTheModelAndWhetherPhotosWereTurned) {
  TempDir dir;
  std::string path = dir.file("photo-contents.sqlite");
  struct Case {
    ContentModel model;
    float score;
  };
  // The second case differs from the first only in `upright`, the third only in the prefix, so
  // each part of the key is tested by itself.
  const Case cases[] = {
      {{"0123456789abcdef", true}, 7.25f},
      {{"0123456789abcdef", false}, 6.5f},
      {{"fedcba9876543210", true}, 3.0f},
  };
  for (const Case& c : cases) {
    auto contents = openContents(path, c.model);
    ASSERT_TRUE(contents);
    // Entries of earlier cases are already in the file and must not answer: the second case finds
    // 7.25 stored under the first and still has to miss.
    auto before = contents->recognise(kSunset, "/b/sunset.jpg", 1);
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, std::nullopt) << c.model.sha256Prefix << c.model.upright;
    ASSERT_TRUE(contents->remember(kSunset, "/a/sunset.jpg", 1, c.score));
  }
  // Asked only after all three are stored, so that an overwritten entry shows: were `upright` not
  // in the key, the first case would read 6.5.
  for (const Case& c : cases) {
    auto contents = openContents(path, c.model);
    ASSERT_TRUE(contents);
    // Each case is asked once, under /b: the hit moves its entry there, and a second call from the
    // same place would give nullopt.
    EXPECT_EQ(contents->recognise(kSunset, "/b/sunset.jpg", 1).value_or(std::nullopt), c.score)
        << c.model.sha256Prefix << c.model.upright;
  }
}

TEST(PhotoContents, AHitMovesTheEntryToWhereThePhotoIsNow) {
  TempDir dir;
  std::string path = dir.file("photo-contents.sqlite");
  auto contents = openContents(path, kModel);
  ASSERT_TRUE(contents);
  ASSERT_TRUE(contents->remember(kSunset, "/old/sunset.jpg", 100, 7.25f));
  ASSERT_TRUE(contents->remember(kStorm, "/old/storm.jpg", 100, 4.5f));

  EXPECT_EQ(contents->recognise(kSunset, "/new/sunset.jpg", 200).value_or(std::nullopt), 7.25f);
  EXPECT_THAT(entries(path),
              testing::UnorderedElementsAre(
                  std::tuple(kModel.sha256Prefix, 1, std::string("/new/sunset.jpg"), 200),
                  std::tuple(kModel.sha256Prefix, 1, std::string("/old/storm.jpg"), 100)));

  // Scored again (the file was edited back to the same bytes elsewhere): one entry.
  ASSERT_TRUE(contents->remember(kSunset, "/third/sunset.jpg", 300, 7.25f));
  EXPECT_THAT(entries(path), testing::Contains(std::tuple(kModel.sha256Prefix, 1,
                                                          std::string("/third/sunset.jpg"), 300)));
  // Still sunset and storm: remembering a key again replaces its entry, where a plain insert would
  // make three.
  EXPECT_EQ(entries(path).size(), 2u);
}

TEST(PhotoContents, PruningRemovesTheEntriesOfDeletedPhotosOnly) {
  TempDir dir;
  std::string path = dir.file("photo-contents.sqlite");
  {
    // The inner block closes this connection before pruning opens the file by its path.
    auto contents = openContents(path, kModel);
    ASSERT_TRUE(contents);
    ASSERT_TRUE(contents->remember(kSunset, "/gone/sunset.jpg", 1, 7.25f));
    ASSERT_TRUE(contents->remember(kStorm, "/kept/storm.jpg", 1, 4.5f));
  }
  // Neither photo exists on disk; the predicate alone decides, from the id.
  ASSERT_TRUE(
      prunePhotoContents(path, [](const std::string& id) { return id.starts_with("/gone/"); }));
  EXPECT_THAT(entries(path), testing::ElementsAre(std::tuple(kModel.sha256Prefix, 1,
                                                             std::string("/kept/storm.jpg"), 1)));

  // No file: nothing to prune, and none is made.
  std::string none = dir.file("none/photo-contents.sqlite");
  EXPECT_TRUE(prunePhotoContents(none, [](const std::string&) { return true; }));
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(PhotoContents, SitsInTheFolderOfTheScoreCache) {
  struct Case {
    std::string cache;
    std::string folder;
  };
  const Case cases[] = {
      {"/home/me/.cache/photo-scorer/scores-0123-upright.sqlite", "/home/me/.cache/photo-scorer"},
      {"/data/scores.sqlite?_pragma=busy_timeout(100)", "/data"},
      {"scores.sqlite", "."},
      {"sub/scores.sqlite", "sub"},
      {"file:/data/scores.sqlite?mode=rwc", "/data"},
      {"file:///data/scores.sqlite", "/data"},
      {"file://localhost/data/scores.sqlite", "/data"},
  };
  for (const Case& c : cases) EXPECT_EQ(cacheFolder(c.cache), c.folder) << c.cache;
}

}  // namespace
}  // namespace photo_scorer
