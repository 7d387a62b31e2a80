#include "platform/open_file_limit.h"

namespace photo_scorer {

// Windows sets no limit of open files that sockets count against: there is
// nothing to raise, and no limit to report.
void raiseOpenFileLimit() {}

std::uint64_t openFileLimit() { return UINT64_MAX; }

}  // namespace photo_scorer
