/*
 * Finds where a Windows path's root ends by scanning its text: partEnd steps over a name,
 * separatorsEnd over a run of separators, and pathRootLength chains them.
 */
#include "platform/path_syntax.h"

namespace photo_scorer {

namespace {

// The end of the part of `path` that starts at `from`.
std::size_t partEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && !isPathSeparator(path[from])) ++from;
  return from;
}

std::size_t separatorsEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && isPathSeparator(path[from])) ++from;
  return from;
}

}  // namespace

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

char pathSeparator() { return '\\'; }

std::size_t pathRootLength(std::string_view path) {
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) return separatorsEnd(path, 2);
  if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
    // \\server\share\ , or \\?\C:\ and \\.\device\ alike.
    std::size_t server = partEnd(path, 2);
    // server == 3 means the first part is the single character ? or . and the rest is measured as
    // a path of its own: \\?\C:\x gives 3 + 4 = 7.
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && server == 3) {
      return pathRootLength(path.substr(4)) + 4;
    }
    // \\server\share\x stops at 8, 9, 14 and then 15.
    return separatorsEnd(path, partEnd(path, separatorsEnd(path, server)));
  }
  return separatorsEnd(path, 0);
}

}  // namespace photo_scorer
