/*
 * Rebuilds a path from its segments, always rooted, so that "a//b/../c/" becomes "/a/c/".
 */
#include "http/path_clean.h"

namespace photo_scorer {

std::string cleanPath(std::string_view path) {
  // Ends in a slash throughout the loop, which is why ".." looks for the slash before the last
  // one: "/a/b/" becomes "/a/".
  std::string out = "/";
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(i, end - i);
    i = end;
    if (segment == ".") continue;
    if (segment == "..") {
      // Back to the slash before the last segment; the root stays.
      if (out.size() > 1) out.erase(out.find_last_of('/', out.size() - 2) + 1);
      continue;
    }
    out.append(segment);
    out.push_back('/');
  }
  // The closing slash stays only where the input ended in one.
  if (out.size() > 1 && (path.empty() || path.back() != '/')) out.pop_back();
  return out;
}

}  // namespace photo_scorer
