/*
 * Checks photoDeleted with Windows paths, in a temporary folder that holds one kept file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "photos/photos.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace photo_scorer {

namespace {

// Ids on Windows are paths with a drive letter and backslashes.
TEST(CachePruningWindows, OnlyAFileGoneFromAFolderStillThereCountsAsDeleted) {
  TempDir dir;
  auto root = canonicalPath(utf8FromPath(dir.path()));
  ASSERT_TRUE(root);
  // The folder name has non-ASCII letters written as UTF-8 bytes, so the cases also depend on ids
  // being converted from UTF-8 and not from the system's code page.
  std::filesystem::create_directories(pathFromUtf8(*root + "\\\xC3\x89t\xC3\xA9"));
  std::ofstream(pathFromUtf8(*root + "\\\xC3\x89t\xC3\xA9\\kept.jpg")) << "x";
  struct Case {
    std::string id;
    bool deleted;
  };
  const Case cases[] = {
      {*root + "\\\xC3\x89t\xC3\xA9\\gone.jpg", true},
      {*root + "\\\xC3\x89t\xC3\xA9\\kept.jpg", false},
      {*root + "\\unplugged\\photo.jpg", false},
      {"\xC3\x89t\xC3\xA9\\gone.jpg", false},
  };
  // The last case is a relative path, which is never counted as deleted.
  for (const Case& c : cases) EXPECT_EQ(photoDeleted(c.id), c.deleted) << c.id;
}

}  // namespace

}  // namespace photo_scorer
