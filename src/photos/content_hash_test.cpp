/*
 * Checks photoContentHash against known SHA-256 values and checks where it leaves the photo's read
 * position. Each test writes a temporary file and hashes it through OpenedPhoto.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "photos/photos.h"
#include "support/cache_files.h"

namespace photo_scorer {
namespace {

// Two digits for each byte keep leading zeros, so 16 bytes give the 32 characters of the expected
// texts.
std::string hex(const ContentHash& hash) {
  std::string text;
  for (std::uint8_t byte : hash) appendHexDigits(text, byte, 2);
  return text;
}

// SHA-256 test vectors, cut to their first 128 bits; the long one spans many pieces.
TEST(PhotoContentHash, IsTheFirst128BitsOfTheSha256OfTheBytes) {
  struct Case {
    std::string bytes;
    std::string hash;
  };
  // The empty text covers a file whose first read returns 0. The million bytes need at least 16
  // reads of 65536: 15 full pieces make 983040, which leaves 16960.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb924"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.file("photo.jpg");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    auto photo = OpenedPhoto::open(path);
    ASSERT_TRUE(photo) << photo.error().message();
    auto hash = photoContentHash(*photo);
    ASSERT_TRUE(hash) << hash.error().message();
    EXPECT_EQ(hex(*hash), c.hash) << c.bytes.size();
  }
}

TEST(PhotoContentHash, StartsFromTheFirstByteAndLeavesThePhotoThereToBeSent) {
  TempDir dir;
  std::string path = dir.file("photo.jpg");
  std::ofstream(path, std::ios::binary) << "abc";
  auto photo = OpenedPhoto::open(path);
  ASSERT_TRUE(photo);
  // Reading two of the three bytes first moves the position, so a hash without the first rewind
  // would cover only "c".
  std::array<std::uint8_t, 2> first;
  ASSERT_EQ(photo->read(first).value_or(0), 2u);

  auto hash = photoContentHash(*photo);
  ASSERT_TRUE(hash);
  EXPECT_EQ(hex(*hash), "ba7816bf8f01cfea414140de5dae2223");
  // The buffer is larger than the file, so a count of 3 shows that the whole photo can be read
  // again.
  std::array<std::uint8_t, 8> again{};
  ASSERT_EQ(photo->read(again).value_or(0), 3u);
  EXPECT_EQ(std::string(again.begin(), again.begin() + 3), "abc");
}

}  // namespace
}  // namespace photo_scorer
