/*
 * Checks Sha256Digest against known digests: each case starts a digest, adds its text in pieces,
 * and compares the finished bytes as hex. Between them the cases cover no add at all, a single add
 * and many adds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/common.h"
#include "platform/platform.h"

namespace photo_scorer {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  // Views the text's own bytes without copying, so the text must outlive the span.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct DigestCase {
  const char* name;
  std::string text;
  std::size_t piece;  // bytes added at a time
  const char* hex;
};

class Sha256DigestVectors : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256DigestVectors, MatchTheStandardsVectors) {
  const DigestCase& c = GetParam();
  auto digest = Sha256Digest::start();
  ASSERT_TRUE(digest.has_value()) << digest.error().message();
  std::string_view rest = c.text;
  while (!rest.empty()) {
    // substr stops at the end of the text, so the last piece may be shorter: 1,000,000 bytes by
    // 4096 make 244 full pieces and one of 576.
    std::string_view piece = rest.substr(0, c.piece);
    digest->add(bytesOf(piece));
    rest.remove_prefix(piece.size());
  }
  std::string hex;
  for (std::uint8_t byte : digest->finish()) appendHexDigits(hex, byte, 2);
  EXPECT_EQ(hex, c.hex);
}

// The 56-byte text needs a second 64-byte block, because the padding's marker byte and 8-byte
// length no longer fit in the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sha256DigestVectors,
    testing::Values(
        DigestCase{"Empty", "", 1,
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc", 3,
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocksInPiecesOfSeven",
                   "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"MillionAsInPiecesOf4096", std::string(1'000'000, 'a'), 4096,
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<DigestCase>& info) { return info.param.name; });

}  // namespace
}  // namespace photo_scorer
