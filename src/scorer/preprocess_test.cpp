// The tensor against values computed another way: a one-pixel-at-a-time
// resampling with the whole intermediate buffer (support/resampling_oracle.h), and
// closed-form values for photos whose samples are known (the same size as the
// tensor, one pixel, all white or black, no pixels at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "scorer/scorer.h"
#include "support/jpeg_test_files.h"
#include "support/resampling_oracle.h"

namespace photo_scorer {

namespace {

std::vector<float> tensorOf(const std::string& file) {
  const auto tensor = preprocessImage(readJpegFixture(file));
  EXPECT_TRUE(tensor) << file << ": " << (tensor ? "" : tensor.error().message());
  return tensor ? *tensor : std::vector<float>(kTensorSize);
}

class OracleTest : public testing::TestWithParam<const char*> {};

// Every kind and layout, progressive and restart-coded files, shrinking and
// enlarging, non-square photos and sizes that fill no vector or band evenly.
TEST_P(OracleTest, MatchesThePixelByPixelResampling) {
  const auto jpeg = readJpegFixture(GetParam());
  ASSERT_FALSE(jpeg.empty());
  expectBitsEqual(tensorOf(GetParam()), oracleTensor(decodePlanes(jpeg)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OracleTest,
    testing::Values("gray.jpg", "gray_progressive.jpg", "ycc444.jpg", "ycc422.jpg", "ycc420.jpg",
                    "ycc440.jpg", "ycc411.jpg", "ycc410.jpg", "ycc420_progressive.jpg",
                    "ycc444_progressive.jpg", "ycc420_restart.jpg", "rgb.jpg", "rgb_420.jpg",
                    "rgb_by_ids.jpg", "rgb_by_transform.jpg", "ycc444_rgb_ids.jpg", "cmyk.jpg",
                    "ycck.jpg", "large_420.jpg", "small_420.jpg", "gray_448.jpg", "gray_112.jpg",
                    "gray_224.jpg", "gray_1x1.jpg", "ycc420_1x1.jpg"),
    [](const testing::TestParamInfo<const char*>& info) { return testNameOfFixture(info.param); });

// Component c of tile (tx, ty), as make_jpegs.py draws the flat tiles.
int tileValue(int tx, int ty, int c) {
  if ((tx + ty + c) % 7 == 0) return 255;
  if ((tx + 2 * ty + c) % 11 == 0) return 0;
  return (tx * 37 + ty * 91 + c * 59) % 256;
}

// At 224 x 224 every tap has weight 1: each byte is the high byte of the
// pixel's 16-bit value.
TEST(PreprocessTest, SameSizeGivesEachPixelsHighByte) {
  struct Case {
    const char* file;
    int (*byte)(int x, int y, int c);
  };
  const Case cases[] = {
      {"tiles_gray_224.jpg", [](int x, int y, int) { return tileValue(x / 8, y / 8, 0); }},
      {"tiles_ycc444_224.jpg",
       [](int x, int y, int c) {
         const int luma = tileValue(x / 8, y / 8, 0), cb = tileValue(x / 8, y / 8, 1) - 128,
                   cr = tileValue(x / 8, y / 8, 2) - 128;
         const int terms[3] = {91881 * cr, -22554 * cb - 46802 * cr, 116130 * cb};
         return std::clamp((luma * 65793 + terms[c]) >> 8, 0, 65535) >> 8;
       }},
      // Pillow stores CMYK inverted, as Adobe files are; the tiles hold the inks.
      {"tiles_cmyk_224.jpg",
       [](int x, int y, int c) {
         return int(cmykValue(tileValue(x / 8, y / 8, c), tileValue(x / 8, y / 8, 3)) >> 8);
       }},
  };
  for (const Case& test : cases) {
    const auto tensor = tensorOf(test.file);
    for (int c = 0; c < 3; ++c) {
      for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 224; ++x) {
          ASSERT_EQ(tensor[c * kTensorPlane + y * 224 + x], normalised(c, test.byte(x, y, c)))
              << test.file << " channel " << c << " at " << x << ", " << y;
        }
      }
    }
  }
}

// Samples as the library's ordinary scanline interface decodes them.
TEST(PreprocessTest, SameSizeGrayMatchesTheLibrarysOwnDecoding) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/jpegs/gray_224.decoded.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  std::vector<unsigned char> samples(std::size_t(width) * height);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()));
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(width, 224);
  ASSERT_EQ(height, 224);
  const auto tensor = tensorOf("gray_224.jpg");
  for (int c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < kTensorPlane; ++i) {
      ASSERT_EQ(tensor[c * kTensorPlane + i], normalised(c, samples[i])) << i;
    }
  }
}

void expectPlanesHold(const std::vector<float>& tensor, const int bytes[3], const char* what) {
  for (int c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < kTensorPlane; ++i) {
      ASSERT_EQ(tensor[c * kTensorPlane + i], normalised(c, bytes[c]))
          << what << " channel " << c << " index " << i;
    }
  }
}

TEST(PreprocessTest, WhiteAndBlackStayWhiteAndBlackAtAnyScale) {
  const int white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  for (const char* file : {"white_37x23.jpg", "white_600x400.jpg"}) {
    expectPlanesHold(tensorOf(file), white, file);
  }
  for (const char* file : {"black_37x23.jpg", "black_600x400.jpg", "cmyk_full_key.jpg"}) {
    expectPlanesHold(tensorOf(file), black, file);
  }
}

TEST(PreprocessTest, OnePixelFillsEachPlaneWithOneValue) {
  for (const char* file : {"gray_1x1.jpg", "ycc420_1x1.jpg"}) {
    const auto tensor = tensorOf(file);
    for (int c = 0; c < 3; ++c) {
      const float first = tensor[c * kTensorPlane];
      for (std::size_t i = 0; i < kTensorPlane; ++i) {
        ASSERT_EQ(tensor[c * kTensorPlane + i], first) << file << " channel " << c;
      }
    }
  }
  // A gray pixel gives the same byte in every plane.
  const auto planes = decodePlanes(readJpegFixture("gray_1x1.jpg"));
  const int luma = planes.at(0, 0, 0);
  const int bytes[3] = {luma, luma, luma};
  expectPlanesHold(tensorOf("gray_1x1.jpg"), bytes, "gray_1x1.jpg");
}

// A frame without pixels draws nothing: every value is (0 - mean) / deviation.
TEST(PreprocessTest, ZeroSizedFrameDrawsNothing) {
  const int nothing[3] = {0, 0, 0};
  for (const char* file : {"zero_width.jpg", "zero_height.jpg"}) {
    expectPlanesHold(tensorOf(file), nothing, file);
  }
  const auto tensor = tensorOf("zero_width.jpg");
  EXPECT_NEAR(tensor[0], -2.1179, 1e-4);
  EXPECT_NEAR(tensor[kTensorPlane], -2.0357, 1e-4);
  EXPECT_NEAR(tensor[2 * kTensorPlane], -1.8044, 1e-4);
}

// One workspace per thread keeps memory, never results: a photo decoded after
// another, larger one, of another kind, or after a failure comes out the same.
TEST(PreprocessTest, EarlierPhotosLeaveNoTrace) {
  const auto alone = tensorOf("ycc411.jpg");
  for (const char* before : {"large_420.jpg", "cmyk.jpg", "err_cut_in_scan.jpg", "gray.jpg"}) {
    (void)preprocessImage(readJpegFixture(before));
    expectBitsEqual(tensorOf("ycc411.jpg"), alone);
  }
}

}  // namespace

}  // namespace photo_scorer
