// The tensor computed the plainest way, for the preprocessing tests to compare
// against: a photo's planes gathered whole at their stored resolution, then
// resampled one pixel at a time with the whole intermediate buffer and normalised.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/common.h"
#include "jpeg/jpeg.h"
#include "resample/resample_harness.h"

namespace photo_scorer {

// Turns JPEG bytes into the normalised tensor that a test expects. decodePlanes reads the layout,
// sizes a Planes object from it and hands that object to the decoder as its sink, so the sizes
// must be set before any band arrives. oracleTensor then takes each pixel through sourceValue as
// 16-bit colour, filters across and then down, and narrows to bytes before normalising.
// expectBitsEqual compares two tensors bit for bit, so even the order of the arithmetic matters.
inline float normalised(int channel, int byte) {
  return ((static_cast<float>(byte) / 255.0f) - kChannelMean[channel]) / kChannelDeviation[channel];
}

// Every plane of a photo at its stored resolution.
struct Planes : BandSink {
  DecodedLayout layout;
  std::vector<std::uint8_t> samples[4];
  // Samples per row of each plane, also the stride in samples, as rows are stored without padding.
  int widths[4] = {};

  // Takes full-resolution coordinates and repeats subsampled values without smoothing: with a
  // horizontal ratio of 2, x = 4 and x = 5 both read sample 2.
  int at(int p, int x, int y) const {
    return samples[p][std::size_t(y / layout.verticalRatio[p]) * widths[p] +
                      x / layout.horizontalRatio[p]];
  }

  void consumeBand(const SampleBand& band) override {
    for (int p = 0; p < planeCount(layout.kind); ++p) {
      for (int y = band.firstRow; y < band.firstRow + band.rowCount; ++y) {
        // A subsampled plane has a row only where y is a multiple of its ratio. In a band starting
        // at 16 with ratio 2, y = 18 is the band's row 1 and the plane's row 9.
        if (y % layout.verticalRatio[p] != 0) continue;
        const std::uint8_t* row = band.planeRows[p][(y - band.firstRow) / layout.verticalRatio[p]];
        std::copy(row, row + widths[p],
                  &samples[p][std::size_t(y / layout.verticalRatio[p]) * widths[p]]);
      }
    }
  }
};

inline Planes decodePlanes(const std::vector<std::uint8_t>& jpeg) {
  Planes planes;
  const auto structure = scanJpegMarkers(jpeg);
  EXPECT_TRUE(structure);
  // EXPECT_TRUE records the failure but does not stop, so this return keeps the empty result from
  // being dereferenced.
  if (!structure) return planes;
  planes.layout = structure->layout;
  for (int p = 0; p < planeCount(planes.layout.kind); ++p) {
    const int hr = planes.layout.horizontalRatio[p], vr = planes.layout.verticalRatio[p];
    // Rounds up so that the last odd pixel has a sample: width 5 at ratio 2 needs 3.
    planes.widths[p] = (planes.layout.width + hr - 1) / hr;
    planes.samples[p].resize(std::size_t(planes.widths[p]) *
                             ((planes.layout.height + vr - 1) / vr));
  }
  JpegDecoder decoder;
  EXPECT_TRUE(decoder.decode(jpeg, *structure, planes));
  return planes;
}

inline std::uint32_t cmykValue(std::uint32_t ink, std::uint32_t key) {
  // 257 widens a byte to 16 bits (255 * 257 = 65535). The product below is at most 65535 * 65535,
  // which still fits 32 unsigned bits.
  const std::uint32_t white = 65535 - key * 257;
  return (65535 - ink * 257) * white / 65535;
}

inline int clamp8(int v) { return std::clamp(v, 0, 255); }

// R16, G16, B16 of pixel (x, y), straight from the source sample table.
inline std::array<std::uint32_t, 3> sourceValue(const Planes& planes, int x, int y) {
  const int s0 = planes.at(0, x, y);
  switch (planes.layout.kind) {
    case PixelKind::kGray:
      return {s0 * 257u, s0 * 257u, s0 * 257u};
    case PixelKind::kRgb:
      return {s0 * 257u, planes.at(1, x, y) * 257u, planes.at(2, x, y) * 257u};
    case PixelKind::kYCbCr: {
      // 65793 is 257 * 256, so the shift by 8 leaves 16-bit values: neutral grey 128 gives 32896,
      // or 128 * 257.
      const std::int32_t y1 = s0 * 65793, cb = planes.at(1, x, y) - 128,
                         cr = planes.at(2, x, y) - 128;
      auto c16 = [](std::int32_t v) { return std::uint32_t(std::clamp(v >> 8, 0, 65535)); };
      return {c16(y1 + 91881 * cr), c16(y1 - 22554 * cb - 46802 * cr), c16(y1 + 116130 * cb)};
    }
    case PixelKind::kCmyk: {
      // Samples are stored inverted: 255 means no ink.
      const std::uint32_t key = 255 - planes.at(3, x, y);
      return {cmykValue(255 - s0, key), cmykValue(255 - planes.at(1, x, y), key),
              cmykValue(255 - planes.at(2, x, y), key)};
    }
    case PixelKind::kYcck: {
      const int cb = planes.at(1, x, y) - 128, cr = planes.at(2, x, y) - 128;
      const std::uint32_t key = 255 - planes.at(3, x, y);
      // Unlike the kCmyk case, the converted values are used as ink without inversion; only key is
      // inverted. Adding 32768 rounds the 16-bit shift to nearest.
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
inline std::vector<float> oracleTensor(const Planes& planes) {
  const int width = planes.layout.width, height = planes.layout.height;
  // An empty photo leaves these zeros, so its tensor holds normalised black.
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
        // An exact 1.0 replaces a weighted sum that could differ in its last bits and so alter the
        // cap and rounding below.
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
        // Colour may not exceed alpha, so filter overshoot is cut here.
        for (int c = 0; c < 3; ++c) sum[c] = sum[c] > sum[3] ? sum[3] : sum[c];
        for (int c = 0; c < 4; ++c) {
          // Rounds to 16 bits, then keeps the high byte: 0.5 becomes 32768, then 128.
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
      // Channels lie one whole plane after another, not interleaved.
      tensor[c * kTensorPlane + i] = normalised(c, static_cast<int>(v));
    }
  }
  return tensor;
}

inline void expectBitsEqual(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t differences = 0, first = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Comparing bytes tells 0.0 from -0.0; the counter moves only on a mismatch, so first keeps
    // the earliest index.
    if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0 && differences++ == 0) first = i;
  }
  EXPECT_EQ(differences, 0u) << "first at " << first << ": " << actual[first] << " instead of "
                             << expected[first];
}

}  // namespace photo_scorer
