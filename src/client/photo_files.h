// Finding the photos to score on disk and reading them.
//
// A photo is named by its canonical absolute path, and its modification time in
// nanoseconds tells the service's cache whether a stored score still holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

struct PhotoFile {
  std::string path;  // canonical and absolute
  std::int64_t mtimeNs = 0;
  // The path below the folder named on the command line that led to the photo, or
  // the path as named there for a photo named itself.
  std::string relativePath;
};

struct PhotoSearch {
  // Whether links to folders met inside a folder are followed (links named on the
  // command line always are). A link that leads back to a folder above it is
  // reported, not followed again.
  bool followLinks = false;
  // Told of every path named on the command line that does not exist or cannot be
  // reached, every folder that cannot be searched, and every loop of links, as one
  // line for the user; the search goes on without it.
  std::function<void(const std::string& problem)> reportProblem = [](const std::string&) {};
};

// The photos under `paths`: a file is taken whatever its name, a folder is searched
// recursively for names ending in .jpg or .jpeg in any letter case. Sorted by path,
// each photo once. A path that does not exist, and trouble below a folder named on
// the command line, go to `search.reportProblem`; the search fails as a whole only
// when a folder cannot be walked at all.
Result<std::vector<PhotoFile>> collectPhotos(const std::vector<std::string>& paths,
                                             const PhotoSearch& search = {});

// The id under which the service knows the photo at `path`: the path itself when it
// is UTF-8, as a JSON text must be. A byte that is not is written as a NUL and its two
// hex digits, so that paths differing in such bytes keep different ids (and cached
// scores); no path holds a NUL, so no other path can have the same id.
std::string photoId(std::string_view path);

// True for names ending in .jpg or .jpeg, in any letter case.
bool hasJpegExtension(const std::string& name);

struct PhotoContent {
  std::string bytes;
  // Taken from the open file, so that it belongs to the bytes that were read even
  // when the file changed after it was listed.
  std::int64_t mtimeNs = 0;
};

// Reads a whole photo file.
Result<PhotoContent> readPhoto(const std::string& path);

}  // namespace photo_scorer
