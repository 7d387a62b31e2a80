#include <windows.h>
#include <shellapi.h>

#include "platform/files.h"
#include "platform/program_arguments.h"

namespace photo_scorer {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromPath(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace photo_scorer
