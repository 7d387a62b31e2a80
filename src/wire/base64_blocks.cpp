#include "wire/base64_blocks.h"

#include <immintrin.h>

namespace photo_scorer {

namespace {

// Validation and translation with nibble lookups, after the well-known approach
// of Muła and Lemire: a character is in the alphabet exactly when the bit masks
// chosen by its low and high nibbles have no bit in common.
__attribute__((target("avx2"))) std::size_t decodeBlocksAvx2(const char* text, std::size_t length,
                                                             std::uint8_t* out,
                                                             std::size_t outCapacity) {
  const __m256i lowNibbleMasks =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i highNibbleMasks =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What to add to a character to get its 6-bit value, by high nibble; index 1 is
  // for "/", which shares its high nibble with "+".
  const __m256i offsets =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                       -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i packPairs = _mm256_set1_epi32(0x01400140);
  const __m256i packQuads = _mm256_set1_epi32(0x00011000);
  const __m256i gatherBytes =
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                       9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  std::size_t consumed = 0;
  std::size_t written = 0;
  // Each store writes 32 bytes of which 24 are kept.
  while (consumed + 32 <= length && written + 32 <= outCapacity) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + consumed));
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
    const __m256i lowNibbles = _mm256_and_si256(chars, nibble);
    const __m256i highBits = _mm256_shuffle_epi8(highNibbleMasks, highNibbles);
    const __m256i lowBits = _mm256_shuffle_epi8(lowNibbleMasks, lowNibbles);
    if (!_mm256_testz_si256(lowBits, highBits)) break;
    const __m256i isSlash = _mm256_cmpeq_epi8(chars, slash);
    const __m256i offset = _mm256_shuffle_epi8(offsets, _mm256_add_epi8(isSlash, highNibbles));
    const __m256i values = _mm256_add_epi8(chars, offset);
    // Four 6-bit values become one 24-bit number per 32-bit lane...
    const __m256i pairs = _mm256_maddubs_epi16(values, packPairs);
    const __m256i quads = _mm256_madd_epi16(pairs, packQuads);
    // ...whose three bytes are gathered in order at the front of each half, then
    // of the whole register.
    const __m256i halves = _mm256_shuffle_epi8(quads, gatherBytes);
    const __m256i bytes = _mm256_permutevar8x32_epi32(halves, joinLanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), bytes);
    consumed += 32;
    written += 24;
  }
  return consumed;
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

}  // namespace

std::size_t decodeBase64Blocks(const char* text, std::size_t length, std::uint8_t* out,
                               std::size_t outCapacity) {
  if (!hasAvx2()) return 0;
  return decodeBlocksAvx2(text, length, out, outCapacity);
}

}  // namespace photo_scorer
