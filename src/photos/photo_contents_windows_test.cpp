/*
 * Pins the Windows spelling of cache paths: folders are joined by a backslash, and a drive root,
 * which already ends in one, gets no second.
 */
#include <gtest/gtest.h>

#include "photos/photos.h"

namespace photo_scorer {
namespace {

TEST(PhotoContents, FileSitsInTheFolderGivenJoinedByABackslash) {
  EXPECT_EQ(photoContentsFile("C:\\data"), "C:\\data\\photo-contents.sqlite");
  EXPECT_EQ(photoContentsFile("C:\\"), "C:\\photo-contents.sqlite");
  EXPECT_EQ(cacheFolder("C:\\Users\\me\\AppData\\Local\\photo-scorer\\scores-0123-upright.sqlite"),
            "C:\\Users\\me\\AppData\\Local\\photo-scorer");
}

}  // namespace
}  // namespace photo_scorer
