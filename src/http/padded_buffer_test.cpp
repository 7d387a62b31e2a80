/*
 * Checks that a PaddedBuffer keeps its contents and its zero padding through growth, reservation,
 * moves and refused requests. The sizes are picked to take a buffer from the static empty block to
 * the heap and on to a mapping, and the padding is read again after each step.
 */
#include "http/padded_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace photo_scorer {

namespace {

// A padding such as a vectorised parser asks for.
constexpr std::size_t kPadding = 64;

void expectPaddingReadable(const PaddedBuffer& buffer, std::size_t padding = kPadding) {
  std::string_view view = buffer.view();
  ASSERT_NE(view.data(), nullptr);
  for (std::size_t i = 0; i < padding; ++i) {
    EXPECT_EQ(view.data()[view.size() + i], '\0') << i;
  }
}

TEST(PaddedBufferTest, EmptyBufferStillHasPadding) {
  // Nothing is allocated yet, so view() points at a static block of kMaxPadding zeros, which must
  // cover the largest padding.
  for (std::size_t padding : {std::size_t{0}, kPadding, PaddedBuffer::kMaxPadding}) {
    PaddedBuffer buffer(padding);
    EXPECT_EQ(buffer.view(), "");
    expectPaddingReadable(buffer, padding);
  }
}

TEST(PaddedBufferTest, KeepsThePaddingItWasGiven) {
  for (std::size_t padding : {std::size_t{1}, PaddedBuffer::kMaxPadding}) {
    PaddedBuffer buffer(padding);
    std::string want;
    // One size for each step: 3 bytes take the first capacity, 70'000 outgrow its 64 KiB, and
    // 2'000'000 need a mapping.
    for (std::size_t size : {3, 70'000, 2'000'000}) {
      std::string piece(size, 'p');
      ASSERT_TRUE(buffer.append(piece.data(), piece.size()));
      want += piece;
      EXPECT_EQ(buffer.view(), want);
      expectPaddingReadable(buffer, padding);
    }
  }
}

TEST(PaddedBufferTest, AppendsAcrossGrowthAndReservations) {
  // Pieces of many sizes, crossing the first capacity and every doubling after it.
  PaddedBuffer grown(kPadding);
  std::string want;
  // The first three pieces make 64 bytes, so the 64 KiB piece ends 64 bytes past the first
  // capacity.
  for (std::size_t size : {0, 1, 63, 64 * 1024, 3, 200'000, 1'500'000, 7}) {
    std::string piece(size, static_cast<char>('a' + size % 26));
    ASSERT_TRUE(grown.append(piece.data(), piece.size()));
    want += piece;
    ASSERT_EQ(grown.view(), want);
    expectPaddingReadable(grown);
  }

  PaddedBuffer reserved(kPadding);
  ASSERT_TRUE(reserved.reserve(want.size()));
  ASSERT_TRUE(reserved.append(want.data(), want.size()));
  EXPECT_EQ(reserved.view(), want);
  expectPaddingReadable(reserved);

  PaddedBuffer moved = std::move(reserved);
  EXPECT_EQ(moved.view(), want);
  // A moved-from buffer holds no data and reads as empty.
  EXPECT_EQ(reserved.view(), "");
}

TEST(PaddedBufferTest, GrowsIntoAMappingOfItsOwnKeepingItsContents) {
  // From a megabyte on the buffer is a mapping that grows by remapping.
  PaddedBuffer buffer(kPadding);
  std::string want;
  // The third piece doubles the capacity from 600'002 to 1'200'004 bytes, which moves the contents
  // from the heap to a mapping; later growth remaps it.
  for (int i = 0; want.size() < 12'000'000; ++i) {
    std::string piece(300'001, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(buffer.append(piece.data(), piece.size()));
    want += piece;
    ASSERT_EQ(buffer.view(), want);
    expectPaddingReadable(buffer);
  }
  PaddedBuffer small(kPadding);
  ASSERT_TRUE(small.append("x", 1));
  // The target already owns a heap block, which the assignment must free before taking over the
  // mapping.
  small = std::move(buffer);
  EXPECT_EQ(small.view(), want);
  buffer = PaddedBuffer(kPadding);
  EXPECT_EQ(buffer.view(), "");
}

TEST(PaddedBufferTest, ImpossibleReservationFailsAndKeepsContents) {
  PaddedBuffer buffer(kPadding);
  ASSERT_TRUE(buffer.append("abc", 3));
  // SIZE_MAX is stopped by the overflow check; half of it passes that check and fails only when
  // memory is asked for.
  EXPECT_FALSE(buffer.reserve(SIZE_MAX));
  EXPECT_FALSE(buffer.reserve(SIZE_MAX / 2));
  EXPECT_EQ(buffer.view(), "abc");
}

}  // namespace

}  // namespace photo_scorer
