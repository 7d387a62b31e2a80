// Paths made canonical or put together, and a folder walked through everything below it, reporting
// each entry as it is met. Any thread may call these; a walk calls `visit` on the
// calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// The absolute path of the file at `path` with every link followed and nothing
// redundant left, in UTF-8; on Windows spelled as the file system stores the names
// (`C:\Photos\a.jpg`). An error's text is the system's reason.
Result<std::string> canonicalPath(const std::string& path);

// The path of `name` in `folder`, joined by the system's own separator.
std::string pathInFolder(const std::string& folder, std::string_view name);

struct FolderEntry {
  enum class Kind {
    kFile,          // a regular file
    kOther,         // a link not followed, a broken link, a device, a FIFO
    kNotLookedAt,   // could not be looked at: `problem` says why
    kUnsearchable,  // a folder that could not be read: `problem` says why
    kLoop,          // a link back to the folder `loopsTo` above it, not followed
  };
  Kind kind = Kind::kOther;
  // As reached from the walked folder, and the part of it below that folder.
  std::string path;
  std::string below;
  // The entry's own name.
  std::string name;
  // 0 for the walked folder itself, 1 for what it holds, and so on.
  int depth = 0;
  std::string problem;
  std::string loopsTo;
  // For kFile and kNotLookedAt in a walk that follows no links: the entry's canonical
  // path (the folder's own followed by the path below it) and its modification time
  // in nanoseconds since 1970 (0 for kNotLookedAt).
  std::string canonicalPath;
  std::int64_t mtimeNs = 0;
};

// Walks `folder` and everything below it, handing `visit` each entry that is not a
// folder and every trouble met on the way; the walk goes on past troubles. With
// `followLinks` links to folders are followed; without it only `folder` itself
// may be one. An error (the reason alone) means the folder could not be walked at
// all.
Status walkFolder(const std::string& folder, bool followLinks,
                  const std::function<void(const FolderEntry&)>& visit);

}  // namespace photo_scorer
