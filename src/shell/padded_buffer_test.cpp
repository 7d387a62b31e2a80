/*
 * Checks PaddedBuffer's contents through growth, reservation, moving and failed reservation. A
 * shared helper looks past the end of the view, where the JSON parser may read, and expects zeros
 * even when nothing was appended.
 */
#include "shell/padded_buffer.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

namespace {

void expectPaddingReadable(const PaddedBuffer& buffer) {
  std::string_view view = buffer.view();
  ASSERT_NE(view.data(), nullptr);
  for (std::size_t i = 0; i < simdjson::SIMDJSON_PADDING; ++i) {
    EXPECT_EQ(view.data()[view.size() + i], '\0') << i;
  }
}

TEST(PaddedBufferTest, EmptyBufferStillHasPadding) {
  PaddedBuffer buffer;
  EXPECT_EQ(buffer.view(), "");
  expectPaddingReadable(buffer);
}

TEST(PaddedBufferTest, AppendsAcrossGrowthAndReservations) {
  // Pieces of many sizes, crossing the first capacity and every doubling after it.
  PaddedBuffer grown;
  std::string want;
  // The empty piece already allocates 65536 bytes. With 64 bytes held, the 65536-byte piece
  // doubles that to 131072; 200000 more needs 265603, beyond the next doubling, so the exact size
  // is taken.
  for (std::size_t size : {0, 1, 63, 64 * 1024, 3, 200'000, 1'500'000, 7}) {
    std::string piece(size, static_cast<char>('a' + size % 26));
    ASSERT_TRUE(grown.append(piece.data(), piece.size()));
    want += piece;
    ASSERT_EQ(grown.view(), want);
    expectPaddingReadable(grown);
  }

  PaddedBuffer reserved;
  ASSERT_TRUE(reserved.reserve(want.size()));
  ASSERT_TRUE(reserved.append(want.data(), want.size()));
  EXPECT_EQ(reserved.view(), want);
  expectPaddingReadable(reserved);

  PaddedBuffer moved = std::move(reserved);
  EXPECT_EQ(moved.view(), want);
  EXPECT_EQ(reserved.view(), "");
}

TEST(PaddedBufferTest, ImpossibleReservationFailsAndKeepsContents) {
  PaddedBuffer buffer;
  ASSERT_TRUE(buffer.append("abc", 3));
  EXPECT_FALSE(buffer.reserve(SIZE_MAX));
  // SIZE_MAX fails the overflow check; half of it passes and fails in realloc, which leaves the
  // old block alone.
  EXPECT_FALSE(buffer.reserve(SIZE_MAX / 2));
  EXPECT_EQ(buffer.view(), "abc");
}

}  // namespace
