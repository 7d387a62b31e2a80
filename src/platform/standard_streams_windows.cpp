/*
 * Works on descriptors 1 and 2 themselves, so the C and C++ streams over them both follow.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "platform/standard_streams.h"

namespace photo_scorer {

void writeStandardStreamsAsBytes() {
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

void showUtf8OnConsole() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace photo_scorer
