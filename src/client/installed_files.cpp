#include "client/installed_files.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace photo_scorer {

namespace {

// `relative` to the folder of the running client, when it is a file there.
std::string besideClient(const char* relative) {
  std::string self = runningProgramPath();
  if (self.empty()) return "";
  std::filesystem::path file = pathFromUtf8(self).parent_path() / pathFromUtf8(relative);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return "";
  return utf8FromPath(file.lexically_normal());
}

}  // namespace

// INSTALLED_ORT_LIBRARY, INSTALLED_MODEL and USER_SERVICE_PORT are set by the build
// from the install rules: the first two relative to the folder of the client.
std::string installedOrtLibrary() { return besideClient(INSTALLED_ORT_LIBRARY); }

std::string installedModel() { return besideClient(INSTALLED_MODEL); }

std::string userServiceAddress() { return "127.0.0.1:" + std::to_string(USER_SERVICE_PORT); }

}  // namespace photo_scorer
