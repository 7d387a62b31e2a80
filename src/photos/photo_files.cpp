#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/common.h"
#include "photos/photos.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace fs = std::filesystem;

namespace {

Result<PhotoFile> describe(const std::string& path, std::string relativePath) {
  auto canonical = canonicalPath(path);
  if (!canonical) return fail("cannot access '" + path + "': " + canonical.error().message());
  std::optional<FileStatus> status = fileStatus(*canonical);
  if (!status) return fail("cannot access '" + path + "': " + std::strerror(errno));
  return PhotoFile{std::move(*canonical), status->mtimeNs, std::move(relativePath)};
}

// A photo found in a folder. Anything with a JPEG name that is not a folder (a
// broken link, a file that vanished) is kept, so that reading it reports the trouble
// for that photo.
void addFound(const std::string& path, std::string relativePath, std::vector<PhotoFile>& photos) {
  std::error_code ec;
  if (fs::is_directory(pathFromUtf8(path), ec)) return;
  auto photo = describe(path, relativePath);
  if (photo) {
    photos.push_back(std::move(*photo));
  } else {
    photos.push_back(PhotoFile{utf8FromPath(fs::absolute(pathFromUtf8(path)).lexically_normal()), 0,
                               std::move(relativePath)});
  }
}

// Searches one folder, whose troubles are reported entry by entry, as find does. A
// walk that follows no links gives each regular file's canonical path and time
// itself; links, and every entry of a walk that follows them, are resolved one by
// one.
Status collectFolder(const std::string& folder, const PhotoSearch& search,
                     std::vector<PhotoFile>& photos) {
  Status walked = walkFolder(folder, search.followLinks, [&](const FolderEntry& entry) {
    switch (entry.kind) {
      case FolderEntry::Kind::kUnsearchable:
        search.reportProblem("cannot search '" + entry.path + "': " + entry.problem);
        break;
      case FolderEntry::Kind::kLoop:
        search.reportProblem("not following '" + entry.path + "': it leads back to '" +
                             entry.loopsTo + "'");
        break;
      case FolderEntry::Kind::kNotLookedAt:
        if (!hasJpegExtension(entry.name)) {
          search.reportProblem("cannot access '" + entry.path + "': " + entry.problem);
          break;
        }
        [[fallthrough]];
      case FolderEntry::Kind::kFile:
        if (!search.followLinks && entry.depth > 0 && hasJpegExtension(entry.name)) {
          photos.push_back(PhotoFile{entry.canonicalPath, entry.mtimeNs, entry.below});
          break;
        }
        [[fallthrough]];
      case FolderEntry::Kind::kOther:
        if (entry.depth > 0 && hasJpegExtension(entry.name)) {
          addFound(entry.path, entry.below, photos);
        }
        break;
    }
  });
  if (!walked) return fail("cannot search '" + folder + "': " + walked.error().message());
  return {};
}

}  // namespace

std::string photoId(std::string_view path) {
  std::string id;
  id.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    std::size_t length = utf8SequenceLength(path, i);
    if (length == 0) {
      auto byte = static_cast<unsigned char>(path[i]);
      id.push_back('\0');
      appendHexDigits(id, byte, 2);
      ++i;
    } else {
      id.append(path.substr(i, length));
      i += length;
    }
  }
  return id;
}

bool hasJpegExtension(const std::string& name) {
  auto endsWith = [&](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
  };
  return endsWith(".jpg") || endsWith(".jpeg");
}

Result<std::vector<PhotoFile>> collectPhotos(const std::vector<std::string>& paths,
                                             const PhotoSearch& search) {
  std::vector<PhotoFile> photos;
  for (const std::string& given : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(pathFromUtf8(given), ec);
    if (ec || !fs::exists(status)) {
      std::string reason = ec ? ec.message() : "No such file or directory";
      search.reportProblem("cannot access '" + given + "': " + reason);
      continue;
    }
    if (fs::is_directory(status)) {
      auto found = collectFolder(given, search, photos);
      if (!found) return std::unexpected(found.error());
      continue;
    }
    auto photo = describe(given, given);
    if (!photo) {
      search.reportProblem(photo.error().message());
      continue;
    }
    photos.push_back(std::move(*photo));
  }
  // Stable, so that a photo found twice keeps the first way it was found.
  std::stable_sort(photos.begin(), photos.end(),
                   [](const PhotoFile& a, const PhotoFile& b) { return a.path < b.path; });
  photos.erase(std::unique(photos.begin(), photos.end(),
                           [](const PhotoFile& a, const PhotoFile& b) { return a.path == b.path; }),
               photos.end());
  return photos;
}

Result<OpenedPhoto> OpenedPhoto::open(const std::string& path) {
  // Non-blocking, so that a FIFO with a JPEG name cannot stall the run; it is refused
  // below, and regular files ignore the flag.
  int fd = openForReading(path, Blocking::kNever);
  if (fd < 0) return fail(std::string("cannot read: ") + std::strerror(errno));
  std::optional<FileStatus> status = openFileStatus(fd);
  if (!status) {
    int err = errno;
    close(fd);
    return fail(std::string("cannot read: ") + std::strerror(err));
  }
  if (status->kind != FileKind::kRegular) {
    close(fd);
    return fail("cannot read: not a regular file");
  }
  return OpenedPhoto(fd, status->sizeBytes, status->mtimeNs);
}

OpenedPhoto::OpenedPhoto(OpenedPhoto&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), sizeBytes_(other.sizeBytes_), mtimeNs_(other.mtimeNs_) {}

OpenedPhoto::~OpenedPhoto() {
  if (fd_ >= 0) close(fd_);
}

Result<std::size_t> OpenedPhoto::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(std::string("cannot read: ") + std::strerror(errno));
  }
}

Status OpenedPhoto::rewind() {
  if (lseek(fd_, 0, SEEK_SET) != 0)
    return fail(std::string("cannot read: ") + std::strerror(errno));
  return {};
}

}  // namespace photo_scorer
