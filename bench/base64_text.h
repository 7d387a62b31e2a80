// Standard base64 with padding, for the "jpeg_b64" texts of benchmark requests.
#pragma once

#include <string>

namespace photo_scorer {

inline std::string base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Adding to i keeps inputs under two bytes out of the loop; size() - 2 would wrap around.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts, bytes from 0x80 up would sign-extend where char is signed and spoil the
    // higher bits.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One or two bytes remain: "M" (0x4D) gives indexes 19 and 16, then two pads, "TQ==".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace photo_scorer
