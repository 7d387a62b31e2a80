// The Exif orientation: read from the bytes of an Exif block, found by the marker
// walk in real files, and what turning the photo does to its layout and memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/exif_orientation.h"
#include "jpeg/jpeg.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kAscii = 2;

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // a SHORT in the field's first two bytes, else all four
};

// An Exif block: "Exif\0\0", a TIFF header in the given byte order and IFD0 at
// offset 8 holding `entries`.
std::vector<std::uint8_t> exifBlock(bool bigEndian, const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
      block.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  block.push_back(bigEndian ? 'M' : 'I');
  block.push_back(bigEndian ? 'M' : 'I');
  put(42, 2);
  put(8, 4);
  put(static_cast<std::uint32_t>(entries.size()), 2);
  for (const Entry& entry : entries) {
    put(entry.tag, 2);
    put(entry.type, 2);
    put(entry.count, 4);
    if (entry.type == kShort) {
      put(entry.value, 2);
      put(0, 2);
    } else {
      put(entry.value, 4);
    }
  }
  put(0, 4);  // no IFD1
  return block;
}

std::vector<std::uint8_t> orientationBlock(bool bigEndian, std::uint32_t value) {
  return exifBlock(bigEndian, {{kOrientationTag, kShort, 1, value}});
}

TEST(ExifOrientationTest, ReadsEveryValueInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    for (int value = 1; value <= 8; ++value) {
      EXPECT_EQ(exifOrientation(orientationBlock(bigEndian, value)), value)
          << (bigEndian ? "MM " : "II ") << value;
      // Among other tags, as cameras write it.
      const auto among = exifBlock(bigEndian, {{0x010F, kAscii, 4, 0x414243},
                                               {kOrientationTag, kShort, 1, std::uint32_t(value)},
                                               {0x0131, kAscii, 4, 0x616263}});
      EXPECT_EQ(exifOrientation(among), value) << (bigEndian ? "MM " : "II ") << value;
    }
  }
}

struct BrokenBlock {
  const char* name;
  std::vector<std::uint8_t> block;
};

std::vector<std::uint8_t> patched(std::vector<std::uint8_t> block, std::size_t at,
                                  std::vector<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) block[at + i] = bytes[i];
  return block;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> block, std::size_t size) {
  block.resize(size);
  return block;
}

// Each turns nothing: the photo is scored as it is stored.
TEST(ExifOrientationTest, MissingMalformedOrOutOfRangeCountsAsOne) {
  const auto good = orientationBlock(true, 6);  // IFD0 at block offset 14, its entry at 16
  const BrokenBlock cases[] = {
      {"no block", {}},
      {"no orientation tag", exifBlock(true, {{0x010F, kAscii, 4, 0x414243}})},
      {"no entries", exifBlock(false, {})},
      {"value 0", orientationBlock(true, 0)},
      {"value 9", orientationBlock(false, 9)},
      {"value 65535", orientationBlock(true, 65535)},
      {"type LONG", exifBlock(true, {{kOrientationTag, kLong, 1, 6}})},
      {"two values", exifBlock(false, {{kOrientationTag, kShort, 2, 6}})},
      {"not Exif", patched(good, 4, {'x'})},
      {"byte order MI", patched(good, 6, {'M', 'I'})},
      {"magic 43", patched(good, 8, {0, 43})},
      {"header cut short", cut(good, 13)},
      {"IFD0 past the end", patched(good, 10, {0, 0, 0x10, 0})},
      {"IFD0 offset far past the end", patched(good, 10, {0xFF, 0xFF, 0xFF, 0xF0})},
      {"IFD0 claims an entry more than fits", patched(good, 14, {0, 2})},
      {"IFD0 cut inside its entry", cut(good, 14 + 2 + 10)},
      // The value of a little-endian block written big-endian: 0x0600.
      {"value in the other byte order", patched(orientationBlock(false, 6), 24, {0, 6})},
  };
  for (const BrokenBlock& c : cases) {
    EXPECT_EQ(exifOrientation(c.block), kUprightOrientation) << c.name;
  }
  EXPECT_EQ(exifOrientation(good), 6);  // the base of the patched cases
}

struct OrientedFile {
  const char* file;
  int orientation;
};

class OrientedFileTest : public testing::TestWithParam<OrientedFile> {};

// The walk reads the first Exif block of an APP1 segment; asked for the photo as
// stored, it hands over the stored layout whatever the orientation.
TEST_P(OrientedFileTest, WalkReadsItsOrientation) {
  const auto data = readOrientedJpeg(GetParam().file);
  ASSERT_FALSE(data.empty());
  const auto stored = scanJpegMarkers(data);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->orientation, GetParam().orientation);
  EXPECT_FALSE(stored->turned);
  const auto upright = scanJpegMarkers(data, PhotoTurn::kUpright);
  ASSERT_TRUE(upright) << upright.error().message();
  EXPECT_EQ(upright->orientation, GetParam().orientation);
  EXPECT_EQ(upright->turned, GetParam().orientation != 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OrientedFileTest,
    testing::Values(
        // Both byte orders: the fixtures alternate them.
        OrientedFile{"gray_o1.jpg", 1}, OrientedFile{"gray_o2.jpg", 2},
        OrientedFile{"gray_o3.jpg", 3}, OrientedFile{"gray_o4.jpg", 4},
        OrientedFile{"gray_o5.jpg", 5}, OrientedFile{"gray_o6.jpg", 6},
        OrientedFile{"gray_o7.jpg", 7}, OrientedFile{"gray_o8.jpg", 8},
        OrientedFile{"ycc444_o1.jpg", 1}, OrientedFile{"ycc444_o2.jpg", 2},
        OrientedFile{"ycc444_o3.jpg", 3}, OrientedFile{"ycc444_o4.jpg", 4},
        OrientedFile{"ycc444_o5.jpg", 5}, OrientedFile{"ycc444_o6.jpg", 6},
        OrientedFile{"ycc444_o7.jpg", 7}, OrientedFile{"ycc444_o8.jpg", 8},
        // XMP's APP1 first, then two Exif blocks: the first counts.
        OrientedFile{"xmp_then_exif_6_then_exif_3.jpg", 6},
        // Broken blocks, and orientations outside an Exif block of APP1.
        OrientedFile{"broken_value_0.jpg", 1}, OrientedFile{"broken_value_9.jpg", 1},
        OrientedFile{"broken_long_type.jpg", 1}, OrientedFile{"broken_ifd_past_the_end.jpg", 1},
        OrientedFile{"broken_byte_order_mark.jpg", 1}, OrientedFile{"broken_cut_in_ifd.jpg", 1},
        OrientedFile{"broken_not_exif.jpg", 1}),
    [](const testing::TestParamInfo<OrientedFile>& info) {
      return testNameOfFixture(info.param.file);
    });

// 45 x 29 pixels at 4:1:0: chroma a quarter across and half down. Orientations 5
// to 8 swap the axes, and each plane's ratios with them.
TEST(UprightLayoutTest, SwapsSizeAndRatiosForTheOrientationsThatSwapTheAxes) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string file = "ycc410_o" + std::to_string(orientation) + ".jpg";
    const auto structure = scanJpegMarkers(readOrientedJpeg(file), PhotoTurn::kUpright);
    ASSERT_TRUE(structure) << file;
    const DecodedLayout& layout = structure->layout;
    const bool swapped = orientation >= 5;
    EXPECT_EQ(layout.kind, PixelKind::kYCbCr) << file;
    EXPECT_EQ(layout.width, swapped ? 29 : 45) << file;
    EXPECT_EQ(layout.height, swapped ? 45 : 29) << file;
    EXPECT_EQ(layout.horizontalRatio, (swapped ? std::array{1, 2, 2, 1} : std::array{1, 4, 4, 1}))
        << file;
    EXPECT_EQ(layout.verticalRatio, (swapped ? std::array{1, 4, 4, 1} : std::array{1, 2, 2, 1}))
        << file;
  }
}

// A progressive 16384 x 16384 4:2:0 frame with orientation 6: its coefficients fit
// in the decoder's memory as stored; turned, its 384 MiB of planes come on top.
TEST(UprightLayoutTest, TurnedPlanesCountInTheDecodersMemory) {
  const auto data = readOrientedJpeg("huge_progressive_o6.jpg");
  ASSERT_FALSE(data.empty());
  const auto stored = scanJpegMarkers(data);
  ASSERT_TRUE(stored) << stored.error().message();
  const auto upright = scanJpegMarkers(data, PhotoTurn::kUpright);
  ASSERT_FALSE(upright);
  EXPECT_EQ(upright.error().message(),
            "unsupported JPEG feature: decoder memory 1208352768 bytes exceeds the limit of "
            "1073741824 bytes");
}

}  // namespace

}  // namespace photo_scorer
