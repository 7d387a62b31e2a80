/*
 * Pins the POSIX spelling of the content file's path: the folder, one slash, the fixed name.
 */
#include <gtest/gtest.h>

#include "photos/photos.h"

namespace photo_scorer {
namespace {

TEST(PhotoContents, FileSitsInTheFolderGiven) {
  EXPECT_EQ(photoContentsFile("/data"), "/data/photo-contents.sqlite");
}

}  // namespace
}  // namespace photo_scorer
