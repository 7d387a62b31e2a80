// How a path's text is divided: the characters between its parts and the root it
// starts from. Linux has one separator, "/"; Windows takes "\" and "/" alike and
// roots a path at a drive ("C:\") or a server's share ("\\server\share\").
// Any thread may call these.
#pragma once

#include <cstddef>
#include <string_view>

namespace photo_scorer {

bool isPathSeparator(char c);

// The separator the system writes between the parts of a path it makes.
char pathSeparator();

// How many characters at the start of `path` name its root, separators after it
// included ("/" gives 1 on Linux, "C:\" 3 on Windows); 0 for a relative path.
std::size_t pathRootLength(std::string_view path);

}  // namespace photo_scorer
