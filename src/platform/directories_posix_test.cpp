// Folders made under Linux's permission bits, and the folder part of Linux paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace photo_scorer {

namespace {

TEST(DirectoryOfTest, IsTheFolderPartCleanedByItsTextAlone) {
  struct Case {
    const char* path;
    const char* folder;
  };
  // In "a/../../cache.db" the first ".." takes away "a"; the second finds nothing to take away and
  // stays, while after a root it is dropped.
  const Case cases[] = {
      {"cache.db", "."},
      {"./cache.db", "."},
      {"a/cache.db", "a"},
      {"a//b/../c/cache.db", "a/c"},
      {"a/./b//c/../d/cache.db", "a/b/d"},
      {"../a/cache.db", "../a"},
      {"a/../../cache.db", ".."},
      {"a/b/", "a/b"},
      {"/cache.db", "/"},
      {"//cache.db", "/"},
      {"/../cache.db", "/"},
      {"/a/b/cache.db", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(directoryOf(c.path), c.folder) << c.path;
}

// Each folder made gets the mode asked for, less the file-creation mask; one that is
// there already keeps its own.
TEST(MakeDirectoriesTest, MakesEveryMissingFolderWithTheModeGiven) {
  TempDir dir;
  // umask gives the mask only by replacing it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  for (unsigned mode : {0700u, 0755u}) {
    std::string top = dir.file(std::to_string(mode));
    ASSERT_TRUE(makeDirectories(top + "/a/b", mode));
    for (const std::string& folder : {top, top + "/a", top + "/a/b"}) {
      struct stat info;
      ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
      // A mask of 027, for example, leaves 0750 of 0755.
      EXPECT_EQ(info.st_mode & 0777, mode & ~mask) << folder;
    }
    // The folder is there already, so the call returns before any mkdir and 0777 changes nothing.
    EXPECT_TRUE(makeDirectories(top + "/a/b/", 0777));
    struct stat info;
    ASSERT_EQ(stat((top + "/a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode & ~mask);
  }
}

TEST(MakeDirectoriesTest, FileInTheWayFailsNamingIt) {
  TempDir dir;
  std::ofstream(dir.file("file")) << "x";
  // Nothing is found at file/sub, so makeDirectories turns to its parent, meets a regular file and
  // fails with ENOTDIR, naming the parent.
  Status failed = makeDirectories(dir.file("file/sub"), 0755);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "mkdir " + dir.file("file") + ": Not a directory");
}

}  // namespace

}  // namespace photo_scorer
