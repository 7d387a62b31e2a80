// The tensor against values computed another way: a one-pixel-at-a-time
// resampling with the whole intermediate buffer (the oracle below), and
// closed-form values for photos whose samples are known (the same size as the
// tensor, one pixel, all white or black, no pixels at all).
#include "scorer/scorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"
#include "resample/resample.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {

namespace {

float normalised(int channel, int byte) {
  return ((static_cast<float>(byte) / 255.0f) - kChannelMean[channel]) / kChannelDeviation[channel];
}

// Every plane of a photo at its stored resolution.
struct Planes : BandSink {
  DecodedLayout layout;
  std::vector<std::uint8_t> samples[4];
  int widths[4] = {};

  int at(int p, int x, int y) const {
    return samples[p][std::size_t(y / layout.verticalRatio[p]) * widths[p] +
                      x / layout.horizontalRatio[p]];
  }

  void consumeBand(const SampleBand& band) override {
    for (int p = 0; p < planeCount(layout.kind); ++p) {
      for (int y = band.firstRow; y < band.firstRow + band.rowCount; ++y) {
        if (y % layout.verticalRatio[p] != 0) continue;
        const std::uint8_t* row = band.planeRows[p][(y - band.firstRow) / layout.verticalRatio[p]];
        std::copy(row, row + widths[p],
                  &samples[p][std::size_t(y / layout.verticalRatio[p]) * widths[p]]);
      }
    }
  }
};

Planes decodePlanes(const std::vector<std::uint8_t>& jpeg) {
  Planes planes;
  const auto structure = scanJpegMarkers(jpeg);
  EXPECT_TRUE(structure);
  if (!structure) return planes;
  planes.layout = structure->layout;
  for (int p = 0; p < planeCount(planes.layout.kind); ++p) {
    const int hr = planes.layout.horizontalRatio[p], vr = planes.layout.verticalRatio[p];
    planes.widths[p] = (planes.layout.width + hr - 1) / hr;
    planes.samples[p].resize(std::size_t(planes.widths[p]) *
                             ((planes.layout.height + vr - 1) / vr));
  }
  JpegDecoder decoder;
  EXPECT_TRUE(decoder.decode(jpeg, *structure, planes));
  return planes;
}

std::uint32_t cmykValue(std::uint32_t ink, std::uint32_t key) {
  const std::uint32_t white = 65535 - key * 257;
  return (65535 - ink * 257) * white / 65535;
}

int clamp8(int v) { return std::clamp(v, 0, 255); }

// R16, G16, B16 of pixel (x, y), straight from the source sample table.
std::array<std::uint32_t, 3> sourceValue(const Planes& planes, int x, int y) {
  const int s0 = planes.at(0, x, y);
  switch (planes.layout.kind) {
    case PixelKind::kGray:
      return {s0 * 257u, s0 * 257u, s0 * 257u};
    case PixelKind::kRgb:
      return {s0 * 257u, planes.at(1, x, y) * 257u, planes.at(2, x, y) * 257u};
    case PixelKind::kYCbCr: {
      const std::int32_t y1 = s0 * 65793, cb = planes.at(1, x, y) - 128,
                         cr = planes.at(2, x, y) - 128;
      auto c16 = [](std::int32_t v) { return std::uint32_t(std::clamp(v >> 8, 0, 65535)); };
      return {c16(y1 + 91881 * cr), c16(y1 - 22554 * cb - 46802 * cr), c16(y1 + 116130 * cb)};
    }
    case PixelKind::kCmyk: {
      const std::uint32_t key = 255 - planes.at(3, x, y);
      return {cmykValue(255 - s0, key), cmykValue(255 - planes.at(1, x, y), key),
              cmykValue(255 - planes.at(2, x, y), key)};
    }
    case PixelKind::kYcck: {
      const int cb = planes.at(1, x, y) - 128, cr = planes.at(2, x, y) - 128;
      const std::uint32_t key = 255 - planes.at(3, x, y);
      const int cyan = clamp8(s0 + ((91881 * cr + 32768) >> 16));
      const int magenta = clamp8(s0 + ((-22554 * cb + 32768 - 46802 * cr) >> 16));
      const int yellow = clamp8(s0 + ((116130 * cb + 32768) >> 16));
      return {cmykValue(cyan, key), cmykValue(magenta, key), cmykValue(yellow, key)};
    }
  }
  return {};
}

// The resampling and the tensor, one pixel at a time with the whole intermediate
// buffer: the slowest and plainest way to compute them.
std::vector<float> oracleTensor(const Planes& planes) {
  const int width = planes.layout.width, height = planes.layout.height;
  std::vector<std::uint8_t> destination(224 * 224 * 4, 0);
  if (width > 0 && height > 0) {
    const WeightTable columns(224, width), rows(224, height);
    const bool alphaIsOne =
        planes.layout.kind == PixelKind::kGray ||
        (planes.layout.kind == PixelKind::kYCbCr && planes.layout.horizontalRatio[1] <= 2);
    std::vector<std::array<double, 4>> intermediate(std::size_t(height) * 224);
    for (int r = 0; r < height; ++r) {
      std::vector<std::array<std::uint32_t, 3>> row(width);
      for (int x = 0; x < width; ++x) row[x] = sourceValue(planes, x, r);
      for (int d = 0; d < 224; ++d) {
        double sum[4] = {};
        for (const auto& tap : columns.taps(d)) {
          for (int c = 0; c < 3; ++c) sum[c] += tap.weight * row[tap.source][c];
          sum[3] += tap.weight * 65535;
        }
        auto& entry = intermediate[std::size_t(r) * 224 + d];
        for (int c = 0; c < 4; ++c) entry[c] = sum[c] * columns.scaledInverse(d);
        if (alphaIsOne) entry[3] = 1.0;
      }
    }
    for (int x = 0; x < 224; ++x) {
      for (int y = 0; y < 224; ++y) {
        double sum[4] = {};
        for (const auto& tap : rows.taps(y)) {
          for (int c = 0; c < 4; ++c)
            sum[c] += tap.weight * intermediate[std::size_t(tap.source) * 224 + x][c];
        }
        for (int c = 0; c < 3; ++c) sum[c] = sum[c] > sum[3] ? sum[3] : sum[c];
        for (int c = 0; c < 4; ++c) {
          std::int32_t q = static_cast<std::int32_t>((sum[c] * rows.inverseTotal(y)) * 65535 + 0.5);
          q = std::clamp(q, 0, 65535);
          destination[(std::size_t(y) * 224 + x) * 4 + c] = static_cast<std::uint8_t>(q >> 8);
        }
      }
    }
  }
  std::vector<float> tensor(kTensorSize);
  for (std::size_t i = 0; i < kTensorPlane; ++i) {
    const std::uint32_t alpha = destination[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = (destination[i * 4 + c] * 257u * alpha / 255u) >> 8;
      tensor[c * kTensorPlane + i] = normalised(c, static_cast<int>(v));
    }
  }
  return tensor;
}

void expectBitsEqual(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t differences = 0, first = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0 && differences++ == 0) first = i;
  }
  EXPECT_EQ(differences, 0u) << "first at " << first << ": " << actual[first] << " instead of "
                             << expected[first];
}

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
