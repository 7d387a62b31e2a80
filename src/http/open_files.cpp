#include "http/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "common/common.h"
#include "http/http.h"

namespace photo_scorer {

void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::uint64_t openFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return limit.rlim_cur;
}

std::size_t connectionCap(std::uint64_t openFiles) {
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
  if (descriptor_ < 0) descriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace photo_scorer
