/*
 * Asks the system for the message, trims its ending and converts it, or falls back on the number.
 */
#include <windows.h>

#include "platform/files.h"
#include "platform/windows_error.h"

namespace photo_scorer {

std::string windowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address in buffer, hence the cast. Placeholders
  // such as %1 stay as they are, since no arguments are passed.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "error " + std::to_string(code);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return utf8FromPath(std::filesystem::path(text));
}

}  // namespace photo_scorer
