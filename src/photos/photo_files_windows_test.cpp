#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "photos/photos.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace photo_scorer {

namespace fs = std::filesystem;

namespace {

// Windows finds a file by a name in any letter case; its id is spelled as the file
// system stores it, however it was named.
TEST(CollectPhotos, IdsAreSpelledAsStoredOnDisk) {
  TempDir dir;
  auto root = canonicalPath(utf8FromPath(dir.path()));
  ASSERT_TRUE(root) << root.error().message();
  fs::create_directories(pathFromUtf8(*root) / "Photos");
  std::ofstream(pathFromUtf8(*root) / "Photos" / "Beach.JPG", std::ios::binary) << "jpeg";
  std::string stored = *root + "\\Photos\\Beach.JPG";
  for (const std::string& named : {*root + "\\PHOTOS", *root + "\\photos\\",
                                   *root + "/photos/beach.jpg", *root + "\\Photos\\.\\BEACH.jpg"}) {
    auto photos = collectPhotos({named});
    ASSERT_TRUE(photos) << photos.error().message();
    ASSERT_EQ(photos->size(), 1u) << named;
    EXPECT_EQ((*photos)[0].path, stored) << named;
  }
}

TEST(CanonicalPath, DriveLetterFormWithoutTheLongPrefix) {
  TempDir dir;
  auto root = canonicalPath(utf8FromPath(dir.path()));
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->starts_with("\\\\?\\")) << *root;
  ASSERT_GE(root->size(), 3u);
  EXPECT_EQ(root->substr(1, 2), ":\\") << *root;
  auto missing = canonicalPath(*root + "\\none");
  EXPECT_FALSE(missing);
}

}  // namespace

}  // namespace photo_scorer
