#include "client/installed_files.h"

#include <filesystem>
#include <system_error>

namespace photo_scorer {

std::string installedOrtLibrary() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  // Set by the build to where the install rules put the library, relative to bin/.
  std::filesystem::path library = self.parent_path() / INSTALLED_ORT_LIBRARY;
  if (!std::filesystem::is_regular_file(library, ec)) return "";
  return library.lexically_normal().string();
}

}  // namespace photo_scorer
