// Finding the photos to score on disk and reading them.
//
// A photo is named by its canonical absolute path, and its modification time in
// nanoseconds tells the service's cache whether a stored score still holds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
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

// A photo file open for reading, read a piece at a time so that a large one is
// never held whole. Used by one thread at a time.
class OpenedPhoto {
 public:
  // Opens the file at `path`; anything but a regular file is refused.
  static Result<OpenedPhoto> open(const std::string& path);
  ~OpenedPhoto();
  OpenedPhoto(OpenedPhoto&& other) noexcept;
  OpenedPhoto& operator=(OpenedPhoto&&) = delete;
  OpenedPhoto(const OpenedPhoto&) = delete;
  OpenedPhoto& operator=(const OpenedPhoto&) = delete;

  // Both taken from the open file, so that they belong to the bytes read even when
  // the file changed after it was listed.
  std::uint64_t sizeBytes() const { return sizeBytes_; }
  std::int64_t mtimeNs() const { return mtimeNs_; }

  // Reads the next bytes into `buffer`: how many, 0 at the end of the file.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

  // Goes back to the first byte, so that the next read starts the file again.
  Status rewind();

 private:
  OpenedPhoto(int fd, std::uint64_t sizeBytes, std::int64_t mtimeNs)
      : fd_(fd), sizeBytes_(sizeBytes), mtimeNs_(mtimeNs) {}
  int fd_;
  std::uint64_t sizeBytes_;
  std::int64_t mtimeNs_;
};

}  // namespace photo_scorer
