// Where the running program's own file is, so that files installed beside it can be
// found. Any thread may call this.
#pragma once

#include <string>

namespace photo_scorer {

// The absolute path of the running program's executable in UTF-8; empty when the
// system does not say.
std::string runningProgramPath();

}  // namespace photo_scorer
