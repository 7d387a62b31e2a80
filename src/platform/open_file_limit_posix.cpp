/*
 * Reads and raises RLIMIT_NOFILE, the process's descriptor limit, through getrlimit and setrlimit.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

namespace photo_scorer {

void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::uint64_t openFileLimit() {
  rlimit limit{};
  // A failed read is reported as no limit too.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return limit.rlim_cur;
}

}  // namespace photo_scorer
