/*
 * Checks how photo names become paths and ids on any platform: accented names through listing,
 * photoId and opening, then the escaping of bytes that are not UTF-8, and the extension test. Only
 * the first test touches the disk.
 */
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

TEST(CollectPhotos, NamesOutsideAsciiRoundTripAsIds) {
  TempDir dir;
  auto root = canonicalPath(utf8FromPath(dir.path()));
  ASSERT_TRUE(root) << root.error().message();
  fs::path folder = pathFromUtf8(*root) / pathFromUtf8("\xC3\x89t\xC3\xA9");
  fs::create_directories(folder);
  std::ofstream(folder / pathFromUtf8("caf\xC3\xA9.jpg"), std::ios::binary) << "jpeg";
  std::string expected = utf8FromPath(folder / pathFromUtf8("caf\xC3\xA9.jpg"));

  // Naming the folder and naming the file itself must lead to the same path and id.
  for (const std::string& named : {*root, expected}) {
    auto photos = collectPhotos({named});
    ASSERT_TRUE(photos) << photos.error().message();
    ASSERT_EQ(photos->size(), 1u) << named;
    EXPECT_EQ((*photos)[0].path, expected);
    EXPECT_EQ(photoId((*photos)[0].path), expected);
    auto photo = OpenedPhoto::open((*photos)[0].path);
    ASSERT_TRUE(photo) << photo.error().message();
    EXPECT_EQ(photo->sizeBytes(), 4u);
    EXPECT_EQ(photo->mtimeNs(), (*photos)[0].mtimeNs);
  }
  auto found = collectPhotos({*root});
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[0].relativePath,
            utf8FromPath(pathFromUtf8("\xC3\x89t\xC3\xA9") / pathFromUtf8("caf\xC3\xA9.jpg")));
}

TEST(PhotoId, PathItselfUnlessAByteIsNotUtf8) {
  using namespace std::string_literals;
  struct Case {
    std::string path;
    std::string id;
  };
  // The "s" suffix keeps the NUL inside the id, where a plain literal would end. A surrogate such
  // as ED A0 80 is not valid UTF-8, so its three bytes are escaped one by one into nine
  // characters.
  const Case cases[] = {
      {"/photos/caf\xC3\xA9 \xE2\x82\xAC.jpg", "/photos/caf\xC3\xA9 \xE2\x82\xAC.jpg"},
      {"/photos/caf\xE9.jpg", "/photos/caf\0e9.jpg"s},
      {"/photos/caf\xE8.jpg", "/photos/caf\0e8.jpg"s},
      {"/p/\xC3", "/p/\0c3"s},
      {"/p/\xED\xA0\x80.jpg", "/p/\0ed\0a0\080.jpg"s},
  };
  for (const Case& c : cases) EXPECT_EQ(photoId(c.path), c.id) << c.path;
}

TEST(HasJpegExtension, MatchesOnlyTheEnding) {
  // ".jpg" is as long as the suffix itself and still matches.
  for (const char* name : {"a.jpg", "A.JPG", "b.jPeG", ".jpg"})
    EXPECT_TRUE(hasJpegExtension(name)) << name;
  // "jpg" is shorter than either suffix, so the length check must reject it before comparing from
  // the end.
  for (const char* name : {"a.png", "jpg", "a.jpg.txt", "a.jpe", "a_jpg"}) {
    EXPECT_FALSE(hasJpegExtension(name)) << name;
  }
}

}  // namespace

}  // namespace photo_scorer
