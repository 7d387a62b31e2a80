// The decode at a reduced scale: the scale it picks, what it reads of a progressive
// photo, and the library's own text when it fails.
#include "jpeg/scaled_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "jpeg/jpeg.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {
namespace {

// The long side of a thumbnail.
constexpr int kLongSide = 320;

TEST(ScaleEighths, TheFewestEighthsThatStillCoverTheLongSide) {
  struct Case {
    int width, height, longSide, eighths;
  } cases[] = {
      {6000, 4000, 320, 1},  // 750 x 500: a 24 MP photo is decoded at 1/8
      {4000, 6000, 320, 1},  // the long side may be the height
      {2000, 1500, 320, 2},  // 1/8 gives 250, 2/8 gives 500
      {1000, 800, 320, 3},   // 2/8 gives 250, 3/8 gives 375
      {320, 200, 320, 8},    // already the size: decoded whole
      {100, 50, 320, 8},     // smaller: decoded whole, never enlarged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaleEighths(c.width, c.height, c.longSide), c.eighths) << c.width << "x" << c.height;
  }
}

// A progressive photo at 1/8 is read only up to its DC scan (the thumbnail tests
// compare the picture with the baseline photo's).
TEST(DecodeScaled, AProgressivePhotoAtOneEighthFromItsDcScanAlone) {
  auto progressive = readFixture("burst_photos", "scene_0_large_progressive.jpg");
  auto decoded = decodeScaled(progressive, kLongSide);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(decoded->width, 360);
  EXPECT_EQ(decoded->height, 240);
}

TEST(DecodeScaled, FailsWithTheLibrarysText) {
  constexpr std::string_view kText = "<img src=x onerror=alert(1)>";
  auto decoded = decodeScaled(
      std::span(reinterpret_cast<const std::uint8_t*>(kText.data()), kText.size()), kLongSide);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(), "Not a JPEG file: starts with 0x3c 0x69");
}

}  // namespace
}  // namespace photo_scorer
