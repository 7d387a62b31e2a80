#include "scorer/horizontal_pass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "scorer/tensor_shape.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Vector values pass only between functions built for the same instruction set
// (each set's code sits in its own namespace below), so the differing calling
// conventions that GCC warns of never meet.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kSide = static_cast<int>(kTensorSide);

using F64x4 = double __attribute__((vector_size(32), aligned(8)));
using F64x8 = double __attribute__((vector_size(64), aligned(8)));
using I32x4 = std::int32_t __attribute__((vector_size(16), aligned(4)));
using I32x8 = std::int32_t __attribute__((vector_size(32), aligned(4)));
using U8x16 = std::uint8_t __attribute__((vector_size(16), aligned(1)));
using U16x8 = std::uint16_t __attribute__((vector_size(16), aligned(1)));
using U32x4 = std::uint32_t __attribute__((vector_size(16), aligned(1)));
using U64x2 = std::uint64_t __attribute__((vector_size(16), aligned(1)));

// The vector steps of the conversion, per instruction set: loading the eight
// interleaved samples of a column as 32-bit lanes, clamping, widening eight lanes
// to doubles (kPerRowSet vectors of `Doubles`), truncating doubles to integers.

namespace portable {

struct Lanes {
  using Doubles = F64x4;
  static constexpr int kPerRowSet = 2;
  static I32x8 load(const std::uint8_t* p) {
    return I32x8{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
  }
  static I32x8 clamp(I32x8 v, int high) {
    v = v > 0 ? v : 0;
    return v < high ? v : high;
  }
  static void store(I32x8 v, F64x4* out) {
    out[0] = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), F64x4);
    out[1] = __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), F64x4);
  }
  static F64x4 truncate(F64x4 v) {
    return __builtin_convertvector(__builtin_convertvector(v, I32x4), F64x4);
  }
};

#include "scorer/horizontal_pass_kernel.inc"

}  // namespace portable

#if defined(__x86_64__)
// Each stretch below is built for its instruction set: by GCC's target pragma, or
// under clang (the fuzzing build) by the same target on each of its functions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

struct Lanes {
  using Doubles = F64x4;
  static constexpr int kPerRowSet = 2;
  static I32x8 load(const std::uint8_t* p) {
    const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return __builtin_bit_cast(I32x8, _mm256_cvtepu8_epi32(samples));
  }
  static I32x8 clamp(I32x8 v, int high) {
    const __m256i low = _mm256_max_epi32(__builtin_bit_cast(__m256i, v), _mm256_setzero_si256());
    return __builtin_bit_cast(I32x8, _mm256_min_epi32(low, _mm256_set1_epi32(high)));
  }
  static void store(I32x8 v, F64x4* out) {
    const __m256i lanes = __builtin_bit_cast(__m256i, v);
    out[0] = __builtin_bit_cast(F64x4, _mm256_cvtepi32_pd(_mm256_castsi256_si128(lanes)));
    out[1] = __builtin_bit_cast(F64x4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(lanes, 1)));
  }
  static F64x4 truncate(F64x4 v) {
    return __builtin_bit_cast(
        F64x4, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(__builtin_bit_cast(__m256d, v))));
  }
};

#include "scorer/horizontal_pass_kernel.inc"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f")
#endif
namespace avx512 {

struct Lanes {
  using Doubles = F64x8;
  static constexpr int kPerRowSet = 1;
  static I32x8 load(const std::uint8_t* p) {
    const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return __builtin_bit_cast(I32x8, _mm256_cvtepu8_epi32(samples));
  }
  static I32x8 clamp(I32x8 v, int high) {
    const __m256i low = _mm256_max_epi32(__builtin_bit_cast(__m256i, v), _mm256_setzero_si256());
    return __builtin_bit_cast(I32x8, _mm256_min_epi32(low, _mm256_set1_epi32(high)));
  }
  // The all-lanes mask forms below are the same instructions as the unmasked
  // ones, without their spurious uninitialised-value warnings in GCC 12's header.
  static void store(I32x8 v, F64x8* out) {
    out[0] =
        __builtin_bit_cast(F64x8, _mm512_maskz_cvtepi32_pd(0xFF, __builtin_bit_cast(__m256i, v)));
  }
  static F64x8 truncate(F64x8 v) {
    const __m256i integers = _mm512_maskz_cvttpd_epi32(0xFF, __builtin_bit_cast(__m512d, v));
    return __builtin_bit_cast(F64x8, _mm512_maskz_cvtepi32_pd(0xFF, integers));
  }
};

#include "scorer/horizontal_pass_kernel.inc"

}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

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
#if defined(__x86_64__)
  switch (instructions) {
    case VectorInstructions::kAvx512:
      return avx512::passOf(layout.kind, ratio);
    case VectorInstructions::kAvx2:
      return avx2::passOf(layout.kind, ratio);
    case VectorInstructions::kPortable:
      break;
  }
#endif
  return portable::passOf(layout.kind, ratio);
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
