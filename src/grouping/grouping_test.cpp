#include "grouping/grouping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/jpeg_test_files.h"
#include "thumbnail/thumbnail.h"

namespace photo_scorer {
namespace {

// The hash of a photo of make_burst_photos.py, made from its thumbnail as the
// client makes it.
std::uint64_t hashOfPhoto(const std::string& name) {
  auto thumbnail = makeThumbnail(readFixture("burst_photos", name));
  EXPECT_TRUE(thumbnail) << name;
  if (!thumbnail) return 0;
  return differenceHash(thumbnail->image.pixels, thumbnail->image.width, thumbnail->image.height);
}

TEST(DifferenceHash, AReEncodeAnEnlargementOrTheNextFrameStaysWithinTheDistance) {
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {
      {"scene_0.jpg", "scene_0_q50.jpg"},
      {"scene_1.jpg", "scene_1_q50.jpg"},
      {"scene_2.jpg", "scene_2_q50.jpg"},
      {"scene_0.jpg", "scene_0_moved.jpg"},
      {"scene_0.jpg", "scene_0_large_progressive.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_LE(hashDistance(hashOfPhoto(c.first), hashOfPhoto(c.second)), kMaxLinkedHashDistance)
        << c.first << " and " << c.second;
  }
}

TEST(DifferenceHash, DifferentPhotographsLieFartherApart) {
  std::vector<std::uint64_t> hashes;
  for (int scene = 0; scene < 6; ++scene) {
    hashes.push_back(hashOfPhoto("scene_" + std::to_string(scene) + ".jpg"));
  }
  for (std::size_t a = 0; a < hashes.size(); ++a) {
    for (std::size_t b = a + 1; b < hashes.size(); ++b) {
      EXPECT_GT(hashDistance(hashes[a], hashes[b]), kMaxLinkedHashDistance)
          << "scene " << a << " and scene " << b;
    }
  }
}

TEST(DifferenceHash, SetsABitWhereTheLeftCellIsBrighter) {
  // 9 x 8 pixels, one per cell: brightness falls to the right on the top row only.
  std::vector<std::uint8_t> rgb(9 * 8 * 3, 100);
  for (int x = 0; x < 9; ++x) {
    for (int c = 0; c < 3; ++c) rgb[x * 3 + c] = static_cast<std::uint8_t>(250 - 20 * x);
  }
  EXPECT_EQ(differenceHash(rgb, 9, 8), 0xffu);
  EXPECT_EQ(hashDistance(0xffu, 0), 8);
  EXPECT_EQ(hashDistance(~0ull, 0), 64);
}

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kWindow = 2 * kSecond;
// Hashes that differ from kHash in 6 and in 7 bits.
constexpr std::uint64_t kHash = 0x0123456789abcdefull;
constexpr std::uint64_t kSixBitsAway = kHash ^ 0x3full;
constexpr std::uint64_t kSevenBitsAway = kHash ^ 0x7full;

TEST(PhotosLinked, AlikeWithinTheTimeWindowOrEqualAtAnyTime) {
  struct Case {
    const char* name;
    GroupedPhoto other;
    bool linked;
  } cases[] = {
      {"the same hash a day later", {kHash, true, 86'400 * kSecond}, true},
      {"6 bits apart, 1 s apart", {kSixBitsAway, true, kSecond}, true},
      {"6 bits apart, exactly the window apart", {kSixBitsAway, true, kWindow}, true},
      {"6 bits apart, earlier within the window", {kSixBitsAway, true, -kSecond}, true},
      {"6 bits apart, just past the window", {kSixBitsAway, true, kWindow + 1}, false},
      {"7 bits apart, at the same time", {kSevenBitsAway, true, 0}, false},
      {"no hash, at the same time", {kHash, false, 0}, false},
  };
  GroupedPhoto photo{kHash, true, 0};
  for (const Case& c : cases) {
    EXPECT_EQ(photosLinked(photo, c.other, kWindow), c.linked) << c.name;
    EXPECT_EQ(photosLinked(c.other, photo, kWindow), c.linked) << c.name << ", the other way";
  }
}

TEST(GroupPhotos, ConnectedPhotosFormOneGroupNumberedByItsBest) {
  // Best first. A burst whose frames each lie 1.5 s and 4 bits from the next (0, 2,
  // 4), so its first and last are 3 s and 8 bits apart; a copy of photo 1 taken an
  // hour later (5); and two photos alike but far apart in time (1, 3).
  std::vector<GroupedPhoto> photos = {
      {0x00, true, 0},                  // 0: burst
      {0xff00, true, 100 * kSecond},    // 1
      {0x0f, true, 1'500'000'000},      // 2: burst, 4 bits from 0
      {0xff01, true, 500 * kSecond},    // 3: 1 bit from 1, 400 s later
      {0xff, true, 3 * kSecond},        // 4: burst, 4 bits from 2
      {0xff00, true, 3'700 * kSecond},  // 5: copy of 1
      {0x00, false, 0},                 // 6: no hash
  };
  PhotoGroups groups = groupPhotos(photos, kWindow);
  EXPECT_EQ(groups.groupOf, (std::vector<std::size_t>{1, 2, 1, 3, 1, 2, 4}));
  EXPECT_EQ(groups.best, (std::vector<bool>{true, true, false, true, false, false, true}));
}

TEST(GroupPhotos, AWiderWindowLinksPhotosTakenFartherApart) {
  std::vector<GroupedPhoto> photos = {{0xff00, true, 100 * kSecond}, {0xff01, true, 500 * kSecond}};
  EXPECT_EQ(groupPhotos(photos, kWindow).groupOf, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(groupPhotos(photos, 400 * kSecond).groupOf, (std::vector<std::size_t>{1, 1}));
  EXPECT_TRUE(groupPhotos({}, kWindow).groupOf.empty());
  // Times as far apart as 64 bits hold are compared without overflow.
  std::vector<GroupedPhoto> extremes = {{1, true, INT64_MIN}, {3, true, INT64_MAX}};
  EXPECT_EQ(groupPhotos(extremes, 365 * 86'400 * kSecond).groupOf,
            (std::vector<std::size_t>{1, 2}));
}

}  // namespace
}  // namespace photo_scorer
