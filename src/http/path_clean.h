// Cleaning a request path: the shortest rooted path naming the same place.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

// Collapses repeated slashes, drops "." segments and resolves ".." against the
// segment before it (never above the root). A trailing slash is kept, so "/a/"
// stays a path of its own. An empty path becomes "/".
std::string cleanPath(std::string_view path);

}  // namespace photo_scorer
