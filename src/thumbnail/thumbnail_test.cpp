/*
 * Checks the way from JPEG bytes to a small upright thumbnail, then the SQLite cache that keeps
 * thumbnails between runs. The first half decodes fixture photos and a generated gradient and
 * compares sizes, greys and mean colours with tolerances, since JPEG is lossy. The second half
 * works in a folder of its own for each process and looks at the cache through its public calls,
 * reopening the file to see what was really written.
 */
#include "thumbnail/thumbnail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {
namespace {

// A view, not a copy: `text` must outlive the span.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The mean grey of the pixels around (x, y).
int greyAround(const RgbImage& image, int x, int y) {
  // Averages the three channels of 7 by 7 pixels, 147 samples in all, to even out JPEG noise.
  // There is no bounds check, so (x, y) must lie at least 3 pixels inside the picture.
  int sum = 0, count = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const std::uint8_t* pixel = &image.pixels[((y + dy) * image.width + (x + dx)) * 3];
      sum += pixel[0] + pixel[1] + pixel[2];
      count += 3;
    }
  }
  return sum / count;
}

// The picture of four grey levels (255, 170 / 85, 0), stored turned for each
// orientation, comes out upright.
TEST(MakeThumbnail, TurnsEveryOrientationUpright) {
  // Four different greys tell all eight orientations apart: any wrong turn or mirroring puts at
  // least one of them in the wrong quadrant.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    auto photo = readOrientedJpeg("quadrants_o" + std::to_string(orientation) + ".jpg");
    auto thumbnail = makeThumbnail(photo);
    ASSERT_TRUE(thumbnail) << thumbnail.error().message();
    EXPECT_EQ(thumbnail->orientation, orientation);
    const RgbImage& image = thumbnail->image;
    // Upright the picture is 96 by 64, less than kThumbnailLongSide, so it is not shrunk. The
    // quadrants are 48 by 32 and are sampled at their centres, such as (24, 16), well away from
    // the edges where greys blend.
    ASSERT_EQ(image.width, 96) << orientation;
    ASSERT_EQ(image.height, 64) << orientation;
    EXPECT_NEAR(greyAround(image, 24, 16), 255, 6) << orientation;
    EXPECT_NEAR(greyAround(image, 72, 16), 170, 6) << orientation;
    EXPECT_NEAR(greyAround(image, 24, 48), 85, 6) << orientation;
    EXPECT_NEAR(greyAround(image, 72, 48), 0, 6) << orientation;
  }
}

TEST(MakeThumbnail, ShrinksALargePhotoToTheLongSideAndEncodesIt) {
  RgbImage large;
  // An eighth of 2400 is 300, short of 320, so the decoder has to take two eighths, 600 by 400,
  // and the averaging does the rest.
  large.width = 2400;
  large.height = 1600;
  large.pixels.resize(2400 * 1600 * 3);
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      std::uint8_t* pixel = &large.pixels[(y * large.width + x) * 3];
      // Rises from 0 at the left to 254 at x = 2399, as the division rounds down; green does the
      // same from top to bottom.
      pixel[0] = static_cast<std::uint8_t>(x * 255 / large.width);
      pixel[1] = static_cast<std::uint8_t>(y * 255 / large.height);
      pixel[2] = 128;
    }
  }
  auto jpeg = encodeRgbJpeg(large.pixels, large.width, large.height, 90);
  ASSERT_TRUE(jpeg);
  auto thumbnail = makeThumbnail(bytesOf(*jpeg));
  ASSERT_TRUE(thumbnail) << thumbnail.error().message();
  EXPECT_EQ(thumbnail->image.width, kThumbnailLongSide);
  // 1600 * 320 / 2400 is 213.3, rounded to 213.
  EXPECT_EQ(thumbnail->image.height, 213);
  // The thumbnail's own JPEG decodes to its size.
  auto again = decodeScaled(bytesOf(thumbnail->jpeg), kThumbnailLongSide);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->width, kThumbnailLongSide);
  EXPECT_EQ(again->height, 213);
  // The gradient survives: red grows to the right, green downwards.
  EXPECT_LT(thumbnail->image.pixels[0], thumbnail->image.pixels[(kThumbnailLongSide - 1) * 3]);
  // Compares the green of the first pixel of the top row with that of row 212, the last one.
  EXPECT_LT(thumbnail->image.pixels[1], thumbnail->image.pixels[212 * kThumbnailLongSide * 3 + 1]);
}

// Mean of each channel.
std::array<double, 3> meanColour(const RgbImage& image) {
  std::array<double, 3> sum{};
  // Pixels are stored as red, green, blue in turn, so the index modulo 3 is the channel. A third
  // of the size is the number of pixels; dividing by 3.0 keeps the arithmetic in floating point.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) sum[i % 3] += image.pixels[i];
  for (double& channel : sum) channel /= image.pixels.size() / 3.0;
  return sum;
}

// A progressive photo at 1/8 is read only up to its DC scan (the scaled decode's
// tests check that), and shows the same picture as the baseline one it was made
// from.
TEST(MakeThumbnail, AProgressivePhotoFromItsDcScanAlone) {
  auto progressive = readFixture("burst_photos", "scene_0_large_progressive.jpg");
  auto fromDc = makeThumbnail(progressive);
  auto baseline = makeThumbnail(readFixture("burst_photos", "scene_0.jpg"));
  ASSERT_TRUE(fromDc && baseline);
  EXPECT_EQ(fromDc->image.width, kThumbnailLongSide);
  EXPECT_EQ(baseline->image.width, kThumbnailLongSide);
  auto a = meanColour(fromDc->image), b = meanColour(baseline->image);
  // The two files are encoded differently, so their means agree closely but not exactly: 3 levels
  // out of 255 are allowed.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 3) << c;
}

TEST(MakeThumbnail, RefusesFilesThatAreNotJpegOrAreCutShort) {
  auto photo = readOrientedJpeg("quadrants_o1.jpg");
  // The first 40 bytes only, so the file starts as a JPEG but ends long before its picture is
  // complete.
  std::vector<std::uint8_t> cut(photo.begin(), photo.begin() + 40);
  std::string text = "<img src=x onerror=alert(1)>";
  EXPECT_FALSE(makeThumbnail(cut));
  EXPECT_FALSE(makeThumbnail(bytesOf(text)));
  EXPECT_FALSE(makeThumbnail({}));
}

// Every kind of photo the service scores gets a thumbnail in colour or grey, turned
// upright: the stored picture is wider than tall, so a turn of 5 to 8 makes it taller.
TEST(MakeThumbnail, EveryKindOfPhoto) {
  for (const char* kind :
       {"gray", "rgb", "cmyk", "ycck", "ycc420", "ycc444", "ycc420_progressive"}) {
    // 1 leaves the picture as stored and 6 swaps its sides, so both outcomes of the size check
    // below are met.
    for (int orientation : {1, 6}) {
      std::string name = std::string(kind) + "_o" + std::to_string(orientation) + ".jpg";
      auto photo = readOrientedJpeg(name);
      auto stored = scanJpegMarkers(photo);
      ASSERT_TRUE(stored) << name;
      auto thumbnail = makeThumbnail(photo);
      ASSERT_TRUE(thumbnail) << name << ": " << thumbnail.error().message();
      const RgbImage& image = thumbnail->image;
      EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height * 3) << name;
      bool turned = orientation >= 5;
      // The layout gives the size as stored, before any turn. Equal sizes also mean that these
      // fixtures must be no larger than kThumbnailLongSide, or shrinking would break the
      // comparison.
      EXPECT_EQ(image.width, turned ? stored->layout.height : stored->layout.width) << name;
      EXPECT_EQ(image.height, turned ? stored->layout.width : stored->layout.height) << name;
    }
  }
}

// Gives each cache test a path in a folder that does not exist yet, and removes everything
// afterwards.
class ThumbnailCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running at the same time apart; the removal below
    // clears what an earlier process with the same number may have left.
    folder_ = std::filesystem::temp_directory_path() /
              ("thumbnail_cache_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Neither "new" nor "folder" exists, so opening the cache has to create the folders as well as
  // the file.
  std::string file() const { return thumbnailCacheFile((folder_ / "new" / "folder").string()); }

  std::filesystem::path folder_;
};

StoredThumbnail sample(std::uint64_t hash, std::optional<std::int64_t> time) {
  StoredThumbnail stored;
  // The length is explicit because the zero byte would otherwise end the string after 13 of its 20
  // bytes; it shows that the JPEG is kept as a blob.
  stored.jpeg = std::string("\xff\xd8 thumbnail \0 bytes", 20);
  stored.width = 320;
  stored.height = 213;
  stored.orientation = 6;
  stored.differenceHash = hash;
  stored.captureTimeNs = time;
  return stored;
}

TEST_F(ThumbnailCacheTest, KeepsThumbnailsByPathAndModificationTime) {
  auto cache = ThumbnailCache::open(file());
  ASSERT_TRUE(cache) << cache.error().message();
  // The byte \xe9 before a dot is not valid UTF-8, so the second path checks that paths are
  // matched byte for byte.
  std::vector<ThumbnailCache::PhotoKey> keys = {{"/photos/a.jpg", 100}, {"/photos/b\xe9.jpg", 200}};
  // Every bit of the hash, and a capture time or none, survive.
  std::vector<StoredThumbnail> stored = {sample(0xfedcba9876543210ull, 1'700'000'000'123'456'789),
                                         sample(1, std::nullopt)};
  ASSERT_TRUE(cache->storeAll(keys, stored));

  // A second connection to the same file while the first is still open: it can find only what
  // storeAll committed.
  auto reopened = ThumbnailCache::open(file());
  ASSERT_TRUE(reopened);
  std::vector<ThumbnailCache::PhotoKey> asked = {{"/photos/a.jpg", 100},
                                                 {"/photos/b\xe9.jpg", 200},
                                                 {"/photos/a.jpg", 101},
                                                 {"/photos/c.jpg", 100}};
  auto found = reopened->findAll(asked);
  ASSERT_TRUE(found);
  ASSERT_TRUE((*found)[0] && (*found)[1]);
  EXPECT_FALSE((*found)[2]) << "another modification time";
  EXPECT_FALSE((*found)[3]) << "another path";
  EXPECT_EQ((*found)[0]->jpeg, stored[0].jpeg);
  // The top bit of this hash is set, so it passes through the database as a negative number and
  // must come back unchanged.
  EXPECT_EQ((*found)[0]->differenceHash, 0xfedcba9876543210ull);
  EXPECT_EQ((*found)[0]->captureTimeNs, 1'700'000'000'123'456'789);
  EXPECT_EQ((*found)[0]->orientation, 6);
  EXPECT_EQ((*found)[0]->width, 320);
  EXPECT_EQ((*found)[1]->captureTimeNs, std::nullopt);
}

TEST_F(ThumbnailCacheTest, AThumbnailOfANewModificationTimeReplacesTheOldOne) {
  auto cache = ThumbnailCache::open(file());
  ASSERT_TRUE(cache);
  std::vector<ThumbnailCache::PhotoKey> old = {{"/photos/a.jpg", 100}};
  std::vector<ThumbnailCache::PhotoKey> edited = {{"/photos/a.jpg", 300}};
  ASSERT_TRUE(cache->storeAll(old, std::vector{sample(1, std::nullopt)}));
  ASSERT_TRUE(cache->storeAll(edited, std::vector{sample(2, std::nullopt)}));
  // Asks for both times at once: storing the photo under 300 must have deleted its row under 100.
  auto found = cache->findAll(std::vector<ThumbnailCache::PhotoKey>{old[0], edited[0]});
  ASSERT_TRUE(found);
  EXPECT_FALSE((*found)[0]);
  ASSERT_TRUE((*found)[1]);
  EXPECT_EQ((*found)[1]->differenceHash, 2u);
}

TEST_F(ThumbnailCacheTest, AFileThatIsNotADatabaseIsAnError) {
  // SetUp leaves the folder missing, and fopen does not create one.
  std::filesystem::create_directories(folder_);
  std::string path = (folder_ / "thumbnails.sqlite").string();
  std::FILE* out = std::fopen(path.c_str(), "w");
  std::fputs("not a database, just text that is long enough to have a header........", out);
  std::fclose(out);
  auto cache = ThumbnailCache::open(path);
  ASSERT_FALSE(cache);
  // The path comes from the error prefix that the cache gives its file, so the message tells which
  // file is at fault.
  EXPECT_NE(cache.error().message().find(path), std::string::npos);
}

}  // namespace
}  // namespace photo_scorer
