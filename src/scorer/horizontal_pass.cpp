#include "scorer/horizontal_pass.h"

#include <algorithm>
#include <bit>
#include <span>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The vector helpers below are inlined within this file; the calling convention
// their types would need across files never arises.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kSide = 224;

using F64x4 = double __attribute__((vector_size(32), aligned(8)));
using F64x8 = double __attribute__((vector_size(64), aligned(8)));
using I32x4 = std::int32_t __attribute__((vector_size(16), aligned(4)));
using I32x8 = std::int32_t __attribute__((vector_size(32), aligned(4)));
using U8x16 = std::uint8_t __attribute__((vector_size(16), aligned(1)));
using U16x8 = std::uint16_t __attribute__((vector_size(16), aligned(1)));
using U32x4 = std::uint32_t __attribute__((vector_size(16), aligned(1)));
using U64x2 = std::uint64_t __attribute__((vector_size(16), aligned(1)));

// x * y / 65535 truncated, for x, y in 0..65535. The quotient is computed in
// 64-bit floats from the exact product (below 2^32): a fraction of at most
// 65534/65535 never rounds up across an integer at this magnitude, so the
// truncation equals the integer division.
template <typename Doubles, typename Integers>
Doubles scaledProduct(Doubles x, Doubles y) {
  const Doubles quotient = x * y / 65535.0;
  return __builtin_convertvector(__builtin_convertvector(quotient, Integers), Doubles);
}

// The vector steps of the conversion, per instruction set: loading the eight
// interleaved samples of a column as 32-bit lanes, clamping, and widening eight
// lanes to doubles, which take kPerRowSet vectors of `Doubles`.
struct PortableLanes {
  using Doubles = F64x4;
  static constexpr int kPerRowSet = 2;
  static I32x8 load(const std::uint8_t* p) {
    return I32x8{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
  }
  static I32x8 clamp(I32x8 v, int high) {
    v = v > 0 ? v : 0;
    return v < high ? v : high;
  }
  static F64x4 lowHalf(I32x8 v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), F64x4);
  }
  static F64x4 highHalf(I32x8 v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), F64x4);
  }
  static void store(I32x8 v, F64x4* out) {
    out[0] = lowHalf(v);
    out[1] = highHalf(v);
  }
  static void storeScaledProduct(I32x8 x, I32x8 y, F64x4* out) {
    out[0] = scaledProduct<F64x4, I32x4>(lowHalf(x), lowHalf(y));
    out[1] = scaledProduct<F64x4, I32x4>(highHalf(x), highHalf(y));
  }
};

#if defined(__x86_64__)
struct Avx2Lanes {
  using Doubles = F64x4;
  static constexpr int kPerRowSet = 2;
  [[gnu::target("avx2")]] static I32x8 load(const std::uint8_t* p) {
    const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return std::bit_cast<I32x8>(_mm256_cvtepu8_epi32(samples));
  }
  [[gnu::target("avx2")]] static I32x8 clamp(I32x8 v, int high) {
    const __m256i low = _mm256_max_epi32(std::bit_cast<__m256i>(v), _mm256_setzero_si256());
    return std::bit_cast<I32x8>(_mm256_min_epi32(low, _mm256_set1_epi32(high)));
  }
  [[gnu::target("avx2")]] static F64x4 lowHalf(I32x8 v) {
    return std::bit_cast<F64x4>(_mm256_cvtepi32_pd(_mm256_castsi256_si128(std::bit_cast<__m256i>(v))));
  }
  [[gnu::target("avx2")]] static F64x4 highHalf(I32x8 v) {
    return std::bit_cast<F64x4>(
        _mm256_cvtepi32_pd(_mm256_extracti128_si256(std::bit_cast<__m256i>(v), 1)));
  }
  [[gnu::target("avx2")]] static void store(I32x8 v, F64x4* out) {
    out[0] = lowHalf(v);
    out[1] = highHalf(v);
  }
  [[gnu::target("avx2")]] static void storeScaledProduct(I32x8 x, I32x8 y, F64x4* out) {
    out[0] = scaledProduct<F64x4, I32x4>(lowHalf(x), lowHalf(y));
    out[1] = scaledProduct<F64x4, I32x4>(highHalf(x), highHalf(y));
  }
};

struct Avx512Lanes {
  using Doubles = F64x8;
  static constexpr int kPerRowSet = 1;
  [[gnu::target("avx2,avx512f")]] static I32x8 load(const std::uint8_t* p) {
    return Avx2Lanes::load(p);
  }
  [[gnu::target("avx2,avx512f")]] static I32x8 clamp(I32x8 v, int high) {
    return Avx2Lanes::clamp(v, high);
  }
  [[gnu::target("avx2,avx512f")]] static F64x8 toDoubles(I32x8 v) {
    // The all-lanes mask form: same instruction, without the unmasked form's
    // spurious uninitialised-value warning in GCC 12's header.
    return std::bit_cast<F64x8>(_mm512_maskz_cvtepi32_pd(0xFF, std::bit_cast<__m256i>(v)));
  }
  [[gnu::target("avx2,avx512f")]] static void store(I32x8 v, F64x8* out) { out[0] = toDoubles(v); }
  [[gnu::target("avx2,avx512f")]] static void storeScaledProduct(I32x8 x, I32x8 y, F64x8* out) {
    out[0] = scaledProduct<F64x8, I32x8>(toDoubles(x), toDoubles(y));
  }
};
#endif

// The 16-bit source values R16, G16, B16 of every row, per kind. convert(k, out)
// fills the kGroup source columns from k * kGroup on, each column taking
// kPerRowSet vectors per channel. The second and third planes are read at column
// k: kGroup is their horizontal ratio, so their values are worked out once per
// group.

template <int kRatio, typename L>
struct GraySource {
  using Lanes = L;
  static constexpr int kChannels = 1;  // R16 = G16 = B16
  static constexpr int kGroup = 1;
  const std::uint8_t* const* planes;
  void convert(int k, typename L::Doubles* out) const {
    L::store(L::load(planes[0] + k * kBlockRows) * 257, out);
  }
};

template <int kRatio, typename L>
struct YCbCrSource {
  using Lanes = L;
  static constexpr int kChannels = 3;
  static constexpr int kGroup = kRatio;
  const std::uint8_t* const* planes;
  void convert(int k, typename L::Doubles* out) const {
    constexpr int n = L::kPerRowSet;
    const I32x8 cb = L::load(planes[1] + k * kBlockRows) - 128;
    const I32x8 cr = L::load(planes[2] + k * kBlockRows) - 128;
    const I32x8 red = 91881 * cr;
    const I32x8 green = -22554 * cb - 46802 * cr;
    const I32x8 blue = 116130 * cb;
    for (int i = 0; i < kRatio; ++i, out += 3 * n) {
      const I32x8 y1 = L::load(planes[0] + (k * kRatio + i) * kBlockRows) * 65793;
      L::store(L::clamp((y1 + red) >> 8, 65535), out);
      L::store(L::clamp((y1 + green) >> 8, 65535), out + n);
      L::store(L::clamp((y1 + blue) >> 8, 65535), out + 2 * n);
    }
  }
};

template <int kRatio, typename L>
struct RgbSource {
  using Lanes = L;
  static constexpr int kChannels = 3;
  static constexpr int kGroup = kRatio;
  const std::uint8_t* const* planes;
  void convert(int k, typename L::Doubles* out) const {
    constexpr int n = L::kPerRowSet;
    const I32x8 green = L::load(planes[1] + k * kBlockRows) * 257;
    const I32x8 blue = L::load(planes[2] + k * kBlockRows) * 257;
    for (int i = 0; i < kRatio; ++i, out += 3 * n) {
      L::store(L::load(planes[0] + (k * kRatio + i) * kBlockRows) * 257, out);
      L::store(green, out + n);
      L::store(blue, out + 2 * n);
    }
  }
};

// Stored values are 255 - ink, so 65535 - ink * 257 = stored * 257 and the white
// left by the key, 65535 - K * 257, is the stored key * 257.
template <int kRatio, typename L>
struct CmykSource {
  using Lanes = L;
  static constexpr int kChannels = 3;
  static constexpr int kGroup = kRatio;
  const std::uint8_t* const* planes;
  void convert(int k, typename L::Doubles* out) const {
    constexpr int n = L::kPerRowSet;
    const I32x8 magenta = L::load(planes[1] + k * kBlockRows) * 257;
    const I32x8 yellow = L::load(planes[2] + k * kBlockRows) * 257;
    for (int i = 0; i < kRatio; ++i, out += 3 * n) {
      const int s = k * kRatio + i;
      const I32x8 white = L::load(planes[3] + s * kBlockRows) * 257;
      L::storeScaledProduct(L::load(planes[0] + s * kBlockRows) * 257, white, out);
      L::storeScaledProduct(magenta, white, out + n);
      L::storeScaledProduct(yellow, white, out + 2 * n);
    }
  }
};

// The Y/Cb/Cr part holds the inks C, M, Y as 8-bit R, G, B, converted with
// libjpeg's own rounded fixed-point arithmetic; the key is stored inverted.
template <int kRatio, typename L>
struct YcckSource {
  using Lanes = L;
  static constexpr int kChannels = 3;
  static constexpr int kGroup = kRatio;
  const std::uint8_t* const* planes;
  void convert(int k, typename L::Doubles* out) const {
    constexpr int n = L::kPerRowSet;
    const I32x8 cb = L::load(planes[1] + k * kBlockRows) - 128;
    const I32x8 cr = L::load(planes[2] + k * kBlockRows) - 128;
    const I32x8 red = (91881 * cr + 32768) >> 16;
    const I32x8 green = (-22554 * cb - 46802 * cr + 32768) >> 16;
    const I32x8 blue = (116130 * cb + 32768) >> 16;
    for (int i = 0; i < kRatio; ++i, out += 3 * n) {
      const int s = k * kRatio + i;
      const I32x8 y = L::load(planes[0] + s * kBlockRows);
      const I32x8 white = L::load(planes[3] + s * kBlockRows) * 257;
      L::storeScaledProduct((255 - L::clamp(y + red, 255)) * 257, white, out);
      L::storeScaledProduct((255 - L::clamp(y + green, 255)) * 257, white, out + n);
      L::storeScaledProduct((255 - L::clamp(y + blue, 255)) * 257, white, out + 2 * n);
    }
  }
};

// Each destination column's sum of weight x source value over its taps, in tap
// order, times its scaled inverse. Source values are converted once each, just
// before the first column that needs them, into a ring that outlasts the widest
// tap span.
template <typename Source>
void runPass(const HorizontalJob& job) {
  using Doubles = typename Source::Lanes::Doubles;
  constexpr int kPerRowSet = Source::Lanes::kPerRowSet;
  constexpr int kRowsPerVector = kBlockRows / kPerRowSet;
  constexpr int kVectors = Source::kChannels * kPerRowSet;
  constexpr int kGroup = Source::kGroup;
  const Source source{job.planes};
  Doubles* values = reinterpret_cast<Doubles*>(job.values);
  const int mask = job.ringColumns - 1;
  int converted = 0;
  for (int d = 0; d < kSide; ++d) {
    const std::span<const WeightTable::Tap> taps = job.columns->taps(d);
    while (converted <= taps.back().source) {
      source.convert(converted / kGroup, values + std::size_t(converted & mask) * kVectors);
      converted += kGroup;
    }
    Doubles sum[kVectors] = {};
    const int first = taps.front().source & mask;
    const Doubles* value = values + std::size_t(first) * kVectors;
    // The taps up to the ring's end, then the rest from its start.
    const std::size_t unwrapped = std::min(taps.size(), std::size_t(job.ringColumns - first));
    for (std::size_t t = 0; t < unwrapped; ++t, value += kVectors) {
#pragma GCC unroll 6
      for (int v = 0; v < kVectors; ++v) sum[v] += taps[t].weight * value[v];
    }
    value = values;
    for (std::size_t t = unwrapped; t < taps.size(); ++t, value += kVectors) {
#pragma GCC unroll 6
      for (int v = 0; v < kVectors; ++v) sum[v] += taps[t].weight * value[v];
    }
    const double scaled = job.columns->scaledInverse(d);
#pragma GCC unroll 6
    for (int v = 0; v < kVectors; ++v) {
      const Doubles result = sum[v] * scaled;
      const int channel = v / kPerRowSet;
      const int firstRow = (v % kPerRowSet) * kRowsPerVector;
      for (int row = 0; row < kRowsPerVector; ++row) {
        job.results[((firstRow + row) * Source::kChannels + channel) * kSide + d] = result[row];
      }
    }
  }
}

template <typename Source>
[[gnu::flatten]] void portablePass(const HorizontalJob& job) {
  runPass<Source>(job);
}

#if defined(__x86_64__)
template <typename Source>
[[gnu::target("avx2"), gnu::flatten]] void avx2Pass(const HorizontalJob& job) {
  runPass<Source>(job);
}

template <typename Source>
[[gnu::target("avx2,avx512f"), gnu::flatten]] void avx512Pass(const HorizontalJob& job) {
  runPass<Source>(job);
}
#endif

template <template <int, typename> class Source, int kRatio>
HorizontalPass passFor(VectorInstructions instructions) {
#if defined(__x86_64__)
  switch (instructions) {
    case VectorInstructions::kAvx512:
      return avx512Pass<Source<kRatio, Avx512Lanes>>;
    case VectorInstructions::kAvx2:
      return avx2Pass<Source<kRatio, Avx2Lanes>>;
    case VectorInstructions::kPortable:
      break;
  }
#endif
  return portablePass<Source<kRatio, PortableLanes>>;
}

template <template <int, typename> class Source>
HorizontalPass passFor(int ratio, VectorInstructions instructions) {
  switch (ratio) {
    case 1:
      return passFor<Source, 1>(instructions);
    case 2:
      return passFor<Source, 2>(instructions);
    default:
      return passFor<Source, 4>(instructions);
  }
}

}  // namespace

bool processorRuns(VectorInstructions instructions) {
  switch (instructions) {
    case VectorInstructions::kPortable:
      return true;
#if defined(__x86_64__)
    case VectorInstructions::kAvx2:
      return __builtin_cpu_supports("avx2");
    case VectorInstructions::kAvx512:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
#else
    default:
      return false;
#endif
  }
  return false;
}

VectorInstructions bestVectorInstructions() {
  for (VectorInstructions instructions : {VectorInstructions::kAvx512, VectorInstructions::kAvx2}) {
    if (processorRuns(instructions)) return instructions;
  }
  return VectorInstructions::kPortable;
}

HorizontalPass horizontalPassFor(const DecodedLayout& layout, VectorInstructions instructions) {
  const int ratio = layout.horizontalRatio[1];
  switch (layout.kind) {
    case PixelKind::kGray:
      return passFor<GraySource, 1>(instructions);
    case PixelKind::kYCbCr:
      return passFor<YCbCrSource>(ratio, instructions);
    case PixelKind::kRgb:
      return passFor<RgbSource>(ratio, instructions);
    case PixelKind::kCmyk:
      return ratio == 1 ? passFor<CmykSource, 1>(instructions)
                        : passFor<CmykSource, 2>(instructions);
    case PixelKind::kYcck:
      return ratio == 1 ? passFor<YcckSource, 1>(instructions)
                        : passFor<YcckSource, 2>(instructions);
  }
  return nullptr;
}

// A transpose of 16 columns at a time by three rounds of interleaving: byte
// pairs, then 16-bit pairs, then 32-bit pairs.
void interleaveRows(const std::uint8_t* const rows[kBlockRows], std::size_t columns,
                    std::uint8_t* out) {
  std::size_t k = 0;
  for (; k + 16 <= columns; k += 16, out += 16 * kBlockRows) {
    U8x16 r[kBlockRows];
#pragma GCC unroll 8
    for (int j = 0; j < kBlockRows; ++j) std::memcpy(&r[j], rows[j] + k, 16);
    U16x8 a[8];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const U8x16 x = r[2 * j], y = r[2 * j + 1];
      a[2 * j] = std::bit_cast<U16x8>(
          __builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
      a[2 * j + 1] = std::bit_cast<U16x8>(__builtin_shufflevector(
          x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    }
    // a[2j + h]: rows 2j, 2j+1 of columns 8h..8h+7.
    U32x4 b[8];
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
#pragma GCC unroll 2
      for (int pair = 0; pair < 2; ++pair) {
        const U16x8 x = a[4 * pair + half], y = a[4 * pair + 2 + half];
        b[4 * half + 2 * pair] =
            std::bit_cast<U32x4>(__builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11));
        b[4 * half + 2 * pair + 1] =
            std::bit_cast<U32x4>(__builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15));
      }
    }
    // b[4h + 2p + q]: rows 4p..4p+3 of columns 8h + 4q .. 8h + 4q + 3.
#pragma GCC unroll 4
    for (int quarter = 0; quarter < 4; ++quarter) {
      const U32x4 x = b[(quarter / 2) * 4 + quarter % 2];
      const U32x4 y = b[(quarter / 2) * 4 + 2 + quarter % 2];
      const U64x2 low = std::bit_cast<U64x2>(__builtin_shufflevector(x, y, 0, 4, 1, 5));
      const U64x2 high = std::bit_cast<U64x2>(__builtin_shufflevector(x, y, 2, 6, 3, 7));
      std::memcpy(out + quarter * 32, &low, 16);
      std::memcpy(out + quarter * 32 + 16, &high, 16);
    }
  }
  for (; k < columns; ++k, out += kBlockRows) {
    for (int j = 0; j < kBlockRows; ++j) out[j] = rows[j][k];
  }
}
