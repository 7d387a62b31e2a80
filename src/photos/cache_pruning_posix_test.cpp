/*
 * Checks on a real folder tree which ids count as deleted photos, and that pruning removes exactly
 * their rows. Each test gets a fresh tree with one real file and one dangling link, and adds ids
 * for paths that were never created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "photos/photos.h"

namespace photo_scorer {

namespace {

namespace fs = std::filesystem;

class CachePruning : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders. remove_all clears what a crashed run with the same process id may have left.
    root_ =
        fs::temp_directory_path() / ("cache_pruning_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "album");
    std::ofstream(root_ / "album" / "kept.jpg") << "x";
    // The link's target is never created, so following the link would report a missing file, while
    // looking at the link itself finds it.
    fs::create_symlink(root_ / "album" / "nowhere.jpg", root_ / "album" / "dangling.jpg");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(CachePruning, OnlyAFileGoneFromAFolderStillThereCountsAsDeleted) {
  struct Case {
    std::string id;
    bool deleted;
  };
  // A path below kept.jpg fails with ENOTDIR, not ENOENT, because its parent is a file. The last
  // id has an explicit length of 12 so that the string keeps its NUL: 6 characters before it and 5
  // after.
  const Case cases[] = {
      {at("album/gone.jpg"), true},
      {at("album/kept.jpg"), false},
      // The link itself is there, whatever it points to.
      {at("album/dangling.jpg"), false},
      // The folder is gone: an unplugged drive looks the same.
      {at("unplugged/photo.jpg"), false},
      {at("album/kept.jpg/inside.jpg"), false},
      {"album/gone.jpg", false},
      {"7A3F0C2E-5B1D-4E8A-9C6F-0D2B4A8E1F37", false},
      {"", false},
      {std::string("/tmp/a\0b.jpg", 12), false},
  };
  for (const Case& c : cases) EXPECT_EQ(photoDeleted(c.id), c.deleted) << c.id;
}

// Of the four ids only album/gone.jpg may go: kept.jpg exists, the folder "old" was never made,
// and "catalogue-id" is no absolute path.
TEST_F(CachePruning, RemovesTheRowsOfDeletedPhotosOnlyWhenNotADryRun) {
  std::string file = at("scores.sqlite");
  const std::vector<std::string> ids = {at("album/gone.jpg"), at("album/kept.jpg"), at("old/a.jpg"),
                                        "catalogue-id"};
  // This cache stays open while pruneScoreCache opens the same file, so the rows are read back
  // through a connection other than the one that removed them.
  auto cache = NewCache(file);
  ASSERT_TRUE(cache) << cache.error().message();
  for (const std::string& id : ids) ASSERT_TRUE((*cache)->Set(id, 1, 5.0f));
  // The ids that still have their row.
  auto rows = [&] {
    std::vector<std::string> kept;
    for (const std::string& id : ids) {
      if (auto score = (*cache)->Get(id, 1); score && *score) kept.push_back(id);
    }
    return kept;
  };
  std::vector<std::string> before = rows();
  ASSERT_EQ(before, ids);

  // The dry run comes first. Had it removed the row, the second pass would find nothing and its
  // count would be 0 instead of 1.
  for (bool dryRun : {true, false}) {
    std::vector<std::string> found;
    auto count =
        pruneScoreCache(file, dryRun, [&found](const std::string& id) { found.push_back(id); });
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(found, std::vector<std::string>{at("album/gone.jpg")});
    if (dryRun) {
      EXPECT_EQ(rows(), before);
    }
  }
  std::vector<std::string> after = before;
  std::erase(after, at("album/gone.jpg"));
  EXPECT_EQ(rows(), after);

  // Pruning a cache that does not exist is an error, and the attempt must not leave a new file
  // behind.
  auto missing = pruneScoreCache(at("none.sqlite"), false, [](const std::string&) {});
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(at("none.sqlite")));
}

}  // namespace

}  // namespace photo_scorer
