/*
 * Appends the padded base64 form of a byte sequence to a string, without line breaks. The string
 * grows once to its final size, then whole groups of three bytes and at last a shorter group are
 * written through a pointer.
 */
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void appendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
  std::size_t start = out.size();
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters. The pointer is taken
  // afterwards because resizing may move the buffer.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* dst = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    *dst++ = kAlphabet[group >> 18];
    *dst++ = kAlphabet[(group >> 12) & 63];
    *dst++ = kAlphabet[(group >> 6) & 63];
    *dst++ = kAlphabet[group & 63];
  }
  std::size_t left = bytes.size() - i;
  if (left == 0) return;
  std::uint32_t group = bytes[i] << 16;
  if (left == 2) group |= bytes[i + 1] << 8;
  *dst++ = kAlphabet[group >> 18];
  *dst++ = kAlphabet[(group >> 12) & 63];
  *dst++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
  *dst++ = '=';
}

}  // namespace photo_scorer
