// The descriptors the listener's connections may take: how many connections the
// process's limit of open files leaves room for, and a spare descriptor that lets
// the accept loop shed a waiting connection when none is left.
//
// Threads: connectionCap may be called on any thread; a SpareDescriptor belongs to
// the accept loop's thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace photo_scorer {

// How many connections to serve at once under `openFiles`, the soft limit of
// open files: kMaxConnections, or fewer so that each has
// kDescriptorsPerConnection and kReservedDescriptors stay free besides. At least 1.
std::size_t connectionCap(std::uint64_t openFiles);

// A descriptor held open for nothing but to be let go when the process has no
// other: the listener can then take the connection waiting for it and close it.
class SpareDescriptor {
 public:
  // Opens the spare; without a free descriptor it holds none until retake().
  SpareDescriptor();
  SpareDescriptor(const SpareDescriptor&) = delete;
  SpareDescriptor& operator=(const SpareDescriptor&) = delete;
  ~SpareDescriptor();

  // Closes the spare, freeing one descriptor; false when none was held.
  bool release();
  // Opens the spare again, when a descriptor is free.
  void retake();

 private:
  int descriptor_ = -1;
};

}  // namespace photo_scorer
