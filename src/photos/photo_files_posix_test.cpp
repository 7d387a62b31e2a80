/*
 * Runs the folder search and the photo reader on a real directory tree, with the links, FIFOs and
 * exact file times that POSIX calls can set up. The fixture builds a fresh tree for each test and
 * removes it afterwards; write adds files to it, collectPhotos lists them, and readWhole opens a
 * listed path to check bytes, size and time. Expected paths are built from root_, which therefore
 * has to be canonical itself.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "photos/photos.h"

namespace photo_scorer {

namespace fs = std::filesystem;

namespace {

struct ReadBack {
  std::string bytes;
  std::int64_t mtimeNs = 0;
};

// A photo read to its end a piece at a time, as the client sends it.
Result<ReadBack> readWhole(const std::string& path) {
  auto photo = OpenedPhoto::open(path);
  if (!photo) return std::unexpected(photo.error());
  ReadBack back{{}, photo->mtimeNs()};
  std::uint8_t piece[4096];
  for (;;) {
    auto got = photo->read(piece);
    if (!got) return std::unexpected(got.error());
    // Only zero means the end; a read shorter than the buffer just leads to another.
    if (*got == 0) break;
    back.bytes.append(reinterpret_cast<const char*>(piece), *got);
  }
  EXPECT_EQ(back.bytes.size(), photo->sizeBytes());
  return back;
}

class PhotoFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's trees;
    // remove_all then clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("client-photos-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub" / "deeper");
    // A folder with a JPEG name is present in every test, so each search of the root also shows
    // that it is not taken for a photo.
    fs::create_directories(root_ / "folder.jpg");
    // Resolved only once the folder exists, as fs::canonical fails on a missing path. Without it a
    // temporary folder reached through a link would make the path comparisons fail.
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string write(const fs::path& relative, const std::string& bytes = "jpeg") {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the path is returned. Parent folders must already exist.
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
    return (root_ / relative).string();
  }

  fs::path root_;
};

TEST_F(PhotoFilesTest, FoldersYieldJpegNamesInAnyCaseSortedAndOnce) {
  write("b.JPG");
  write("a.jpeg");
  write("notes.txt");
  write("photo.jpg.bak");
  write("sub/c.Jpeg");
  write("sub/deeper/d.jpg");
  // The folder search passes this link by for its name; named directly it resolves to b.JPG, which
  // is thus reached three ways and must be listed once.
  fs::create_symlink(root_ / "b.JPG", root_ / "sub" / "link.txt");
  auto photos = collectPhotos(
      {root_.string(), (root_ / "b.JPG").string(), (root_ / "sub" / "link.txt").string()});
  ASSERT_TRUE(photos) << photos.error().message();
  std::vector<std::string> paths;
  for (const PhotoFile& photo : *photos) paths.push_back(photo.path);
  // A file named on the command line is taken whatever its name; a link is its target.
  EXPECT_THAT(paths, testing::ElementsAre(root_ / "a.jpeg", root_ / "b.JPG", root_ / "sub/c.Jpeg",
                                          root_ / "sub/deeper/d.jpg"));
}

// However the folder is named, and whether or not links are followed, each photo
// found has its canonical path, the time its own file holds and its path below
// the folder as named.
TEST_F(PhotoFilesTest, PhotosFoundInAFolderHaveCanonicalPathsAndTheirOwnTimes) {
  std::string plain = write("sub/deeper/d.jpg");
  // The first entry is the access time, the second the modification time; they differ so that a
  // mix-up shows. They are set after writing, which would change the time again.
  struct timespec times[2] = {{1700000000, 1}, {1700000002, 222333444}};
  ASSERT_EQ(utimensat(AT_FDCWD, plain.c_str(), times, 0), 0);
  fs::create_directories(root_ / "elsewhere");
  std::string target = write("elsewhere/e.jpg");
  fs::create_symlink(root_ / "elsewhere" / "e.jpg", root_ / "sub" / "link.jpg");
  fs::create_directory_symlink(root_ / "sub", root_ / "named");
  // Four names of one folder: plain, with a trailing slash, through "..", and through a link.
  const std::string ways[] = {(root_ / "sub").string(), (root_ / "sub").string() + "/",
                              (root_ / "sub" / "deeper" / ".." / ".").string(),
                              (root_ / "named").string()};
  for (const std::string& way : ways) {
    // Without following, the walk itself supplies the path and time of d.jpg; with following, each
    // entry is resolved singly. Both routes must agree.
    for (bool follow : {false, true}) {
      auto photos = collectPhotos({way}, PhotoSearch{.followLinks = follow});
      ASSERT_TRUE(photos) << way << ": " << photos.error().message();
      ASSERT_EQ(photos->size(), 2u) << way;
      // Sorting is by canonical path, so the link's target under "elsewhere" comes before
      // "sub/deeper/d.jpg", while relativePath keeps the link's own name.
      const PhotoFile& linked = (*photos)[0];
      const PhotoFile& found = (*photos)[1];
      EXPECT_EQ(linked.path, target) << way;
      EXPECT_EQ(linked.relativePath, "link.jpg") << way;
      EXPECT_EQ(found.path, plain) << way;
      EXPECT_EQ(found.relativePath, "deeper/d.jpg") << way;
      EXPECT_EQ(found.mtimeNs, 1700000002222333444) << way << (follow ? " followed" : "");
    }
  }
}

TEST_F(PhotoFilesTest, ModificationTimeInNanoseconds) {
  std::string path = write("a.jpg");
  struct timespec times[2] = {{1700000000, 123456789}, {1700000001, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto photos = collectPhotos({path});
  ASSERT_TRUE(photos);
  ASSERT_EQ(photos->size(), 1u);
  // Seconds times 10^9 plus nanoseconds, an odd number above 2^53: passing it through a double
  // anywhere would change the last digits.
  EXPECT_EQ((*photos)[0].mtimeNs, 1700000001987654321);
  auto content = readWhole(path);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->mtimeNs, 1700000001987654321);
}

TEST_F(PhotoFilesTest, MissingPathIsReportedAndTheOthersAreFound) {
  write("a.jpg");
  write("sub/b.jpg");
  PhotoSearch search;
  std::vector<std::string> problems;
  search.reportProblem = [&](const std::string& problem) { problems.push_back(problem); };
  // The missing paths stand before and after a good folder, so the search must go on past a
  // problem, and reports come in the order the paths were given.
  auto photos = collectPhotos(
      {(root_ / "nope").string(), root_.string(), (root_ / "gone.jpg").string()}, search);
  ASSERT_TRUE(photos) << photos.error().message();
  ASSERT_EQ(photos->size(), 2u);
  EXPECT_EQ((*photos)[0].path, root_ / "a.jpg");
  EXPECT_EQ((*photos)[1].path, root_ / "sub/b.jpg");
  EXPECT_THAT(problems, testing::ElementsAre("cannot access '" + (root_ / "nope").string() +
                                                 "': No such file or directory",
                                             "cannot access '" + (root_ / "gone.jpg").string() +
                                                 "': No such file or directory"));
}

TEST_F(PhotoFilesTest, BrokenLinkWithJpegNameIsKeptAndFailsOnReading) {
  fs::create_symlink(root_ / "gone.jpg", root_ / "sub" / "broken.jpg");
  auto photos = collectPhotos({root_.string()});
  ASSERT_TRUE(photos);
  ASSERT_EQ(photos->size(), 1u);
  // With no target to resolve, the photo keeps the link's own absolute path; the trouble surfaces
  // when it is opened.
  EXPECT_EQ((*photos)[0].path, root_ / "sub" / "broken.jpg");
  auto content = readWhole((*photos)[0].path);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "cannot read: No such file or directory");
}

TEST_F(PhotoFilesTest, ReadsWholeFilesOfAnySize) {
  std::string big(300'000, '\0');
  // The pattern runs through all 256 byte values, zero included, so text handling or a stop at NUL
  // would show. At 300,000 bytes the file needs at least 74 reads of 4096.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  for (const std::string& bytes : {std::string(), std::string("x"), big}) {
    auto content = readWhole(write("f.jpg", bytes));
    ASSERT_TRUE(content);
    EXPECT_EQ(std::string(content->bytes.begin(), content->bytes.end()), bytes);
  }
  // Nothing ever opens the writing end, so a blocking open would hang here; the non-blocking one
  // returns and the file is then refused for its kind.
  ASSERT_EQ(mkfifo((root_ / "pipe.jpg").c_str(), 0600), 0);
  for (const char* special : {"folder.jpg", "pipe.jpg"}) {
    auto content = readWhole((root_ / special).string());
    ASSERT_FALSE(content) << special;
    EXPECT_EQ(content.error().message(), "cannot read: not a regular file");
  }
}

}  // namespace

}  // namespace photo_scorer
