/*
 * Checks connectionCap against a table of limits, written with the same constants the function
 * uses so that most rows follow a change of them.
 */
#include "http/open_files.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/common.h"

namespace photo_scorer {

namespace {

// Each connection gets kDescriptorsPerConnection, and kReservedDescriptors stay
// free besides; never more than kMaxConnections, never none.
TEST(OpenFilesTest, ConnectionCapLeavesRoomForTheRestOfTheProcess) {
  struct CapCase {
    std::uint64_t openFiles;
    std::size_t cap;
  };
  // The third and fourth rows are the edge of the cap: one descriptor short of a full house costs
  // a whole connection, as the division rounds down.
  const CapCase cases[] = {
      {UINT64_MAX, kMaxConnections},
      {1 << 20, kMaxConnections},
      {kReservedDescriptors + kDescriptorsPerConnection * kMaxConnections, kMaxConnections},
      {kReservedDescriptors + kDescriptorsPerConnection * kMaxConnections - 1, kMaxConnections - 1},
      {1024, (1024 - kReservedDescriptors) / kDescriptorsPerConnection},
      {256, (256 - kReservedDescriptors) / kDescriptorsPerConnection},
      {kReservedDescriptors + 2 * kDescriptorsPerConnection, 2},
      {kReservedDescriptors, 1},
      {0, 1},
  };
  for (const CapCase& c : cases) EXPECT_EQ(connectionCap(c.openFiles), c.cap) << c.openFiles;
}

}  // namespace

}  // namespace photo_scorer
