/*
 * Checks appendBase64 on each length of the last group and on bytes that reach the end of the
 * alphabet.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

// The existing prefix shows that the output is appended and nothing before it is overwritten.
std::string encode(const std::string& text) {
  std::string out = "prefix:";
  appendBase64(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return out;
}

TEST(AppendBase64, PadsAShortLastGroupWithEqualsSigns) {
  // The test vectors of RFC 4648, section 10.
  EXPECT_EQ(encode(""), "prefix:");
  EXPECT_EQ(encode("f"), "prefix:Zg==");
  EXPECT_EQ(encode("fo"), "prefix:Zm8=");
  EXPECT_EQ(encode("foo"), "prefix:Zm9v");
  EXPECT_EQ(encode("foob"), "prefix:Zm9vYg==");
  EXPECT_EQ(encode("fooba"), "prefix:Zm9vYmE=");
  EXPECT_EQ(encode("foobar"), "prefix:Zm9vYmFy");
}

TEST(AppendBase64, UsesTheStandardAlphabetForHighBytes) {
  std::string out;
  // The first three bytes split into 62, 63, 62, 63; the last two give 0, 15, 60 and one "=".
  std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0xBF, 0x00, 0xFF};
  appendBase64(out, bytes);
  EXPECT_EQ(out, "+/+/AP8=");
}

}  // namespace

}  // namespace photo_scorer
