// The vector fast path of base64 decoding: long runs of alphabet characters,
// 32 at a time. Everything else (line breaks, padding, invalid characters and
// the tail) is left to the scalar decoder in base64.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace photo_scorer {

// Decodes whole blocks of 32 characters from `text` while every character of a
// block is in the alphabet and `out` has room for the 32 bytes that each block's
// store writes (24 of them kept), and returns the number of characters consumed
// (a multiple of 32; the bytes kept are 3/4 of it).
// Returns 0 at once when the processor has no AVX2.
std::size_t decodeBase64Blocks(const char* text, std::size_t length, std::uint8_t* out,
                               std::size_t outCapacity);

}  // namespace photo_scorer
