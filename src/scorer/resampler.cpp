#include "scorer/resampler.h"

#include <algorithm>
#include <array>
#include <cstring>

// The vector helpers below are inlined within this file; the calling convention
// their types would need across files never arises.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kSide = static_cast<int>(kTensorSide);
// Source rows resampled side by side, one per vector lane. Each lane keeps its own
// sums in their own order: the lanes only share the weights.
constexpr int kLanes = 8;
// Destination columns per chunk: their source values stay in the fast caches.
constexpr int kChunkColumns = 32;

using F64x8 = double __attribute__((vector_size(64), aligned(8)));
using I32x8 = std::int32_t __attribute__((vector_size(32), aligned(4)));
using U8x8 = std::uint8_t __attribute__((vector_size(8), aligned(1)));

// The samples of one column of a plane, one per lane.
inline I32x8 lanesAt(const std::uint8_t* interleaved, int column) {
  U8x8 samples;
  std::memcpy(&samples, interleaved + std::size_t(column) * kLanes, kLanes);
  return __builtin_convertvector(samples, I32x8);
}

inline F64x8 toDouble(I32x8 v) { return __builtin_convertvector(v, F64x8); }

inline I32x8 clampTo(I32x8 v, int high) {
  v = v < 0 ? I32x8{} : v;
  return v > high ? I32x8{} + high : v;
}

// x * y / 65535 truncated, for x, y in 0..65535. The quotient is computed in
// 64-bit floats from the exact product (below 2^32): a fraction of at most
// 65534/65535 never rounds up across an integer at this magnitude, so the
// truncation equals the integer division.
inline F64x8 scaledProduct(I32x8 x, I32x8 y) {
  const F64x8 quotient = toDouble(x) * toDouble(y) / 65535.0;
  return toDouble(__builtin_convertvector(quotient, I32x8));
}

// The 16-bit source values R16, G16, B16 of column s for every lane, per kind.
// `planes` hold the interleaved samples; chroma-like planes are indexed by s / kRatio.

struct GraySource {
  static constexpr int kChannels = 1;  // R16 = G16 = B16
  const std::uint8_t* const* planes;
  void convert(int s, F64x8* out) const { out[0] = toDouble(lanesAt(planes[0], s) * 257); }
};

template <int kRatio>
struct YCbCrSource {
  static constexpr int kChannels = 3;
  const std::uint8_t* const* planes;
  void convert(int s, F64x8* out) const {
    const I32x8 y1 = lanesAt(planes[0], s) * 65793;
    const I32x8 cb = lanesAt(planes[1], s / kRatio) - 128;
    const I32x8 cr = lanesAt(planes[2], s / kRatio) - 128;
    out[0] = toDouble(clampTo((y1 + 91881 * cr) >> 8, 65535));
    out[1] = toDouble(clampTo((y1 - 22554 * cb - 46802 * cr) >> 8, 65535));
    out[2] = toDouble(clampTo((y1 + 116130 * cb) >> 8, 65535));
  }
};

template <int kRatio>
struct RgbSource {
  static constexpr int kChannels = 3;
  const std::uint8_t* const* planes;
  void convert(int s, F64x8* out) const {
    out[0] = toDouble(lanesAt(planes[0], s) * 257);
    out[1] = toDouble(lanesAt(planes[1], s / kRatio) * 257);
    out[2] = toDouble(lanesAt(planes[2], s / kRatio) * 257);
  }
};

// Stored values are 255 - ink, so 65535 - ink * 257 = stored * 257 and the white
// left by the key, 65535 - K * 257, is the stored key * 257.
template <int kRatio>
struct CmykSource {
  static constexpr int kChannels = 3;
  const std::uint8_t* const* planes;
  void convert(int s, F64x8* out) const {
    const I32x8 white = lanesAt(planes[3], s) * 257;
    out[0] = scaledProduct(lanesAt(planes[0], s) * 257, white);
    out[1] = scaledProduct(lanesAt(planes[1], s / kRatio) * 257, white);
    out[2] = scaledProduct(lanesAt(planes[2], s / kRatio) * 257, white);
  }
};

// The Y/Cb/Cr part holds the inks C, M, Y as 8-bit R, G, B, converted by
// libjpeg's own rounded fixed-point arithmetic; the key is stored inverted.
template <int kRatio>
struct YcckSource {
  static constexpr int kChannels = 3;
  const std::uint8_t* const* planes;
  void convert(int s, F64x8* out) const {
    const I32x8 y = lanesAt(planes[0], s);
    const I32x8 cb = lanesAt(planes[1], s / kRatio) - 128;
    const I32x8 cr = lanesAt(planes[2], s / kRatio) - 128;
    const I32x8 white = lanesAt(planes[3], s) * 257;
    const I32x8 cyan = clampTo(y + ((91881 * cr + 32768) >> 16), 255);
    const I32x8 magenta = clampTo(y + ((-22554 * cb - 46802 * cr + 32768) >> 16), 255);
    const I32x8 yellow = clampTo(y + ((116130 * cb + 32768) >> 16), 255);
    out[0] = scaledProduct((255 - cyan) * 257, white);
    out[1] = scaledProduct((255 - magenta) * 257, white);
    out[2] = scaledProduct((255 - yellow) * 257, white);
  }
};

struct HorizontalJob {
  const WeightTable* columns;
  const ColumnChunk* chunks;
  int chunkCount;
  double* values;      // scratch: the source values of one chunk
  double* horizontal;  // out: [lane][channel][destination column]
};

// The horizontal pass over one block of rows: each destination column's sum of
// weight x source value over its taps, in tap order, times its scaled inverse.
template <typename Source>
[[gnu::always_inline]] inline void horizontalPass(const Source& source, const HorizontalJob& job) {
  constexpr int kChannels = Source::kChannels;
  F64x8* values = reinterpret_cast<F64x8*>(job.values);
  for (int c = 0; c < job.chunkCount; ++c) {
    const ColumnChunk& chunk = job.chunks[c];
    for (int s = chunk.sourceBegin; s < chunk.sourceEnd; ++s) {
      source.convert(s, values + std::size_t(s - chunk.sourceBegin) * kChannels);
    }
    for (int d = chunk.first; d < chunk.last; ++d) {
      F64x8 sum[kChannels] = {};
      for (const WeightTable::Tap& tap : job.columns->taps(d)) {
        const F64x8* value = values + std::size_t(tap.source - chunk.sourceBegin) * kChannels;
        for (int ch = 0; ch < kChannels; ++ch) sum[ch] += tap.weight * value[ch];
      }
      const double scaled = job.columns->scaledInverse(d);
      for (int ch = 0; ch < kChannels; ++ch) {
        const F64x8 result = sum[ch] * scaled;
        for (int lane = 0; lane < kLanes; ++lane) {
          job.horizontal[(lane * kChannels + ch) * kSide + d] = result[lane];
        }
      }
    }
  }
}

using HorizontalPass = void (*)(const std::uint8_t* const* planes, const HorizontalJob& job);

// One entry per kind and plane ratio, each built for AVX2 and for the baseline: the
// vector operations are the same IEEE operations either way, so both give the
// same bits.
#define PHOTO_SCORER_HORIZONTAL_PASS(name, Source)                                           \
  [[gnu::target_clones("avx2", "default")]] void name(const std::uint8_t* const* planes,    \
                                                      const HorizontalJob& job) {            \
    horizontalPass(Source{planes}, job);                                                     \
  }

PHOTO_SCORER_HORIZONTAL_PASS(grayPass, GraySource)
PHOTO_SCORER_HORIZONTAL_PASS(yCbCrPass1, YCbCrSource<1>)
PHOTO_SCORER_HORIZONTAL_PASS(yCbCrPass2, YCbCrSource<2>)
PHOTO_SCORER_HORIZONTAL_PASS(yCbCrPass4, YCbCrSource<4>)
PHOTO_SCORER_HORIZONTAL_PASS(rgbPass1, RgbSource<1>)
PHOTO_SCORER_HORIZONTAL_PASS(rgbPass2, RgbSource<2>)
PHOTO_SCORER_HORIZONTAL_PASS(rgbPass4, RgbSource<4>)
PHOTO_SCORER_HORIZONTAL_PASS(cmykPass1, CmykSource<1>)
PHOTO_SCORER_HORIZONTAL_PASS(cmykPass2, CmykSource<2>)
PHOTO_SCORER_HORIZONTAL_PASS(ycckPass1, YcckSource<1>)
PHOTO_SCORER_HORIZONTAL_PASS(ycckPass2, YcckSource<2>)

#undef PHOTO_SCORER_HORIZONTAL_PASS

// The pass for a kind whose second and third planes have horizontal ratio `ratio`.
HorizontalPass horizontalPassFor(PixelKind kind, int ratio) {
  const int index = ratio == 1 ? 0 : ratio == 2 ? 1 : 2;
  switch (kind) {
    case PixelKind::kGray:
      return grayPass;
    case PixelKind::kYCbCr:
      return std::array{yCbCrPass1, yCbCrPass2, yCbCrPass4}[index];
    case PixelKind::kRgb:
      return std::array{rgbPass1, rgbPass2, rgbPass4}[index];
    case PixelKind::kCmyk:
      return index == 0 ? cmykPass1 : cmykPass2;
    case PixelKind::kYcck:
      return index == 0 ? ycckPass1 : ycckPass2;
  }
  return grayPass;
}

// Alpha is exactly 1.0 after the horizontal pass for Gray and for Y/Cb/Cr whose
// chroma is at most halved across; the others carry the weighted sum of 65535.
bool alphaIsExactlyOne(const DecodedLayout& layout) {
  return layout.kind == PixelKind::kGray ||
         (layout.kind == PixelKind::kYCbCr && layout.horizontalRatio[1] <= 2);
}

std::uint8_t highByte(double sum, double inverseTotal) {
  std::int32_t q = static_cast<std::int32_t>((sum * inverseTotal) * 65535 + 0.5);
  q = std::clamp(q, 0, 65535);
  return static_cast<std::uint8_t>(q >> 8);
}

}  // namespace

void Resampler::start(const DecodedLayout& layout) {
  layout_ = layout;
  channels_ = layout.kind == PixelKind::kGray ? 1 : 3;
  columns_ = WeightTable(kSide, layout.width);
  rows_ = WeightTable(kSide, layout.height);

  chunks_.clear();
  std::size_t widestChunk = 0;
  for (int first = 0; first < kSide; first += kChunkColumns) {
    const int last = std::min(first + kChunkColumns, kSide);
    const int sourceBegin = columns_.taps(first).front().source;
    const int sourceEnd = columns_.taps(last - 1).back().source + 1;
    chunks_.push_back({first, last, sourceBegin, sourceEnd});
    widestChunk = std::max(widestChunk, std::size_t(sourceEnd - sourceBegin));
  }

  rowTapOffsets_.assign(std::size_t(layout.height) + 1, 0);
  for (int y = 0; y < kSide; ++y) {
    for (const WeightTable::Tap& tap : rows_.taps(y)) ++rowTapOffsets_[tap.source + 1];
  }
  for (int r = 0; r < layout.height; ++r) rowTapOffsets_[r + 1] += rowTapOffsets_[r];
  rowTaps_.resize(rowTapOffsets_.back());
  std::vector<std::uint32_t> next(rowTapOffsets_.begin(), rowTapOffsets_.end() - 1);
  for (int y = 0; y < kSide; ++y) {
    for (const WeightTable::Tap& tap : rows_.taps(y)) rowTaps_[next[tap.source]++] = {y, tap.weight};
  }

  columnAlpha_.assign(kSide, 1.0);
  if (!alphaIsExactlyOne(layout)) {
    for (int x = 0; x < kSide; ++x) {
      double sum = 0;
      for (const WeightTable::Tap& tap : columns_.taps(x)) sum += tap.weight * 65535.0;
      columnAlpha_[x] = sum * columns_.scaledInverse(x);
    }
  }

  sums_.assign(std::size_t(kSide) * channels_ * kSide, 0.0);
  for (int p = 0; p < planeCount(layout.kind); ++p) {
    const int columns = (layout.width + layout.horizontalRatio[p] - 1) / layout.horizontalRatio[p];
    interleaved_[p].resize(std::size_t(columns) * kLanes);
  }
  sourceValues_.resize(widestChunk * channels_ * kLanes);
  horizontal_.resize(std::size_t(kLanes) * channels_ * kSide);
}

void Resampler::consumeBand(const SampleBand& band) {
  for (int bandRow = 0; bandRow < band.rowCount; bandRow += kLanes) {
    resampleBlock(band, bandRow, std::min(kLanes, band.rowCount - bandRow));
  }
}

void Resampler::resampleBlock(const SampleBand& band, int bandRow, int rows) {
  // Interleave the block's rows of each plane; lanes past the last row repeat it
  // and their results are dropped.
  const std::uint8_t* planes[4] = {};
  for (int p = 0; p < planeCount(layout_.kind); ++p) {
    const std::uint8_t* laneRows[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
      laneRows[lane] = band.planeRows[p][(bandRow + std::min(lane, rows - 1)) / layout_.verticalRatio[p]];
    }
    std::uint8_t* out = interleaved_[p].data();
    const std::size_t columns = interleaved_[p].size() / kLanes;
    for (std::size_t k = 0; k < columns; ++k) {
      for (int lane = 0; lane < kLanes; ++lane) out[k * kLanes + lane] = laneRows[lane][k];
    }
    planes[p] = out;
  }

  const HorizontalJob job{&columns_, chunks_.data(), static_cast<int>(chunks_.size()),
                          sourceValues_.data(), horizontal_.data()};
  horizontalPassFor(layout_.kind, layout_.horizontalRatio[1])(planes, job);

  // Add each row into the vertical sums of the destination rows it reaches. Rows
  // come in increasing order, which is the order of every row's tap list.
  const std::size_t rowLength = std::size_t(channels_) * kSide;
  for (int lane = 0; lane < rows; ++lane) {
    const int source = band.firstRow + bandRow + lane;
    const double* values = &horizontal_[lane * rowLength];
    for (std::uint32_t t = rowTapOffsets_[source]; t < rowTapOffsets_[source + 1]; ++t) {
      const RowTap& tap = rowTaps_[t];
      double* sums = &sums_[tap.destination * rowLength];
      for (std::size_t i = 0; i < rowLength; ++i) sums[i] += tap.weight * values[i];
    }
  }
}

void Resampler::finish(std::span<std::uint8_t, kDestinationBytes> destination) {
  const std::size_t rowLength = std::size_t(channels_) * kSide;
  double alpha[kSide];
  for (int y = 0; y < kSide; ++y) {
    std::fill(alpha, alpha + kSide, 0.0);
    for (const WeightTable::Tap& tap : rows_.taps(y)) {
      for (int x = 0; x < kSide; ++x) alpha[x] += tap.weight * columnAlpha_[x];
    }
    const double inverseTotal = rows_.inverseTotal(y);
    const double* sums = &sums_[y * rowLength];
    std::uint8_t* pixel = destination.data() + std::size_t(y) * kSide * 4;
    for (int x = 0; x < kSide; ++x, pixel += 4) {
      for (int c = 0; c < 3; ++c) {
        // Colour never exceeds alpha: the destination is not premultiplied.
        const double sum = std::min(sums[(channels_ == 1 ? 0 : c) * kSide + x], alpha[x]);
        pixel[c] = highByte(sum, inverseTotal);
      }
      pixel[3] = highByte(alpha[x], inverseTotal);
    }
  }
}
