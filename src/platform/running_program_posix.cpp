/*
 * Finds the executable as the target of Linux's /proc/self/exe link; an error becomes an empty
 * string.
 */
#include <filesystem>
#include <system_error>

#include "platform/running_program.h"

namespace photo_scorer {

std::string runningProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return self.string();
}

}  // namespace photo_scorer
