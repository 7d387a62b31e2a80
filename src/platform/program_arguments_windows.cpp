#include <windows.h>

// The shell library's header needs the types of windows.h before it.
#include <shellapi.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/program_arguments.h"

namespace photo_scorer {

std::vector<std::string> programArguments(int argc, char* argv[]) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromPath(std::filesystem::path(wide[i])));
  LocalFree(wide);
  return arguments;
}

}  // namespace photo_scorer
