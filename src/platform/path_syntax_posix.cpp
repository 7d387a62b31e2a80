/*
 * Takes "/" as the one separator; a root is the whole run of leading slashes, so "//a" gives 2.
 */
#include "platform/path_syntax.h"

namespace photo_scorer {

bool isPathSeparator(char c) { return c == '/'; }

char pathSeparator() { return '/'; }

std::size_t pathRootLength(std::string_view path) {
  std::size_t length = 0;
  while (length < path.size() && path[length] == '/') ++length;
  return length;
}

}  // namespace photo_scorer
