/*
 * Shares out the limit of open files among connections, and holds one descriptor on the null
 * device to be let go and reopened, with -1 marking that none is held.
 */
#include "http/open_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "common/common.h"
#include "http/http.h"
#include "platform/platform.h"

namespace photo_scorer {

std::size_t connectionCap(std::uint64_t openFiles) {
  // Small limits end here, since the unsigned subtraction below would wrap for one under the
  // reserve.
  if (openFiles <= kReservedDescriptors + kDescriptorsPerConnection) return 1;
  const std::uint64_t room = (openFiles - kReservedDescriptors) / kDescriptorsPerConnection;
  return static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxConnections));
}

SpareDescriptor::SpareDescriptor() { retake(); }

SpareDescriptor::~SpareDescriptor() { release(); }

bool SpareDescriptor::release() {
  if (descriptor_ < 0) return false;
  ::close(descriptor_);
  descriptor_ = -1;
  return true;
}

void SpareDescriptor::retake() {
  if (descriptor_ < 0) descriptor_ = openForReading(nullDevicePath());
}

}  // namespace photo_scorer
