// The folders the system sets aside for a user's own files. Any thread may call
// these; they read the process environment, which no thread may change meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace photo_scorer {

// The folder `name` in the user's cache folder: on Linux below $XDG_CACHE_HOME when
// it is an absolute path, else below ~/.cache; on Windows below %LOCALAPPDATA%.
// Nothing when the environment names no such folder.
std::optional<std::string> userCacheFolder(std::string_view name);

}  // namespace photo_scorer
