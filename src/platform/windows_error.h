// The text of a Windows error code (GetLastError), for the Windows files of this
// folder alone. Any thread may call it.
#pragma once

#include <string>

namespace photo_scorer {

// The system's message for `code` in UTF-8, without its closing ".\r\n"; the code in
// figures when the system has none.
std::string windowsErrorText(unsigned long code);

}  // namespace photo_scorer
