#include "resample/horizontal_pass.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/common.h"
#include "resample/grid_side.h"

namespace photo_scorer {

namespace {

// The JFIF (ITU-R BT.601 full-range) conversion from Y/Cb/Cr to RGB: the
// coefficients 1.402, 0.34414, 0.71414 and 1.772 in 16.16 fixed point, each
// times 65536 rounded to the nearest integer, the same integers as libjpeg-turbo's
// own conversion.
constexpr int kRedFromCr = 91881;
constexpr int kGreenFromCb = 22554;
constexpr int kGreenFromCr = 46802;
constexpr int kBlueFromCb = 116130;

using U8x16 = std::uint8_t __attribute__((vector_size(16), aligned(1)));
using U16x8 = std::uint16_t __attribute__((vector_size(16), aligned(1)));
using U32x4 = std::uint32_t __attribute__((vector_size(16), aligned(1)));
using U64x2 = std::uint64_t __attribute__((vector_size(16), aligned(1)));

}  // namespace

#define VECTOR_KERNEL "resample/horizontal_pass_kernel.inc"
#include "resample/vector_builds.inc"
#undef VECTOR_KERNEL

HorizontalPass horizontalPassFor(const DecodedLayout& layout, VectorInstructions instructions) {
  const int ratio = layout.horizontalRatio[1];
  return valueOfBuild(instructions, portable::passOf(layout.kind, ratio),
                      avx2::passOf(layout.kind, ratio), avx512::passOf(layout.kind, ratio));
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

}  // namespace photo_scorer
