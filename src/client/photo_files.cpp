#include "client/photo_files.h"

#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "common/common.h"

namespace photo_scorer {

namespace fs = std::filesystem;

namespace {

std::int64_t mtimeOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

Result<PhotoFile> describe(const fs::path& path, std::string relativePath) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail("cannot access '" + path.string() + "': " + ec.message());
  struct stat info;
  if (stat(canonical.c_str(), &info) != 0) {
    return fail("cannot access '" + path.string() + "': " + std::strerror(errno));
  }
  return PhotoFile{canonical.string(), mtimeOf(info), std::move(relativePath)};
}

// Closes an fts walk however the search ends.
struct FtsCloser {
  void operator()(FTS* fts) const { fts_close(fts); }
};

// A photo found in a folder. Anything with a JPEG name that is not a folder (a
// broken link, a file that vanished) is kept, so that reading it reports the trouble
// for that photo.
void addFound(const FTSENT& entry, std::string relativePath, std::vector<PhotoFile>& photos) {
  std::error_code ec;
  if (fs::is_directory(entry.fts_path, ec)) return;
  auto photo = describe(entry.fts_path, relativePath);
  if (photo) {
    photos.push_back(std::move(*photo));
  } else {
    photos.push_back(PhotoFile{fs::absolute(entry.fts_path).lexically_normal().string(), 0,
                               std::move(relativePath)});
  }
}

// Searches one folder with fts(3), which reports unreadable folders and loops of
// links entry by entry, as find does. The walk names entries by whole paths instead
// of changing the process's working directory, which other threads share.
//
// A walk that follows no links below the folder reaches a regular file only through
// real folders, so its canonical path is the folder's own followed by the path below
// it, and the walk's own lstat holds its time: a library of many photos costs one
// system call per photo. Links, and every entry of a walk that follows them, are
// resolved one by one.
Status collectFolder(const std::string& folder, const PhotoSearch& search,
                     std::vector<PhotoFile>& photos) {
  int mode = FTS_NOCHDIR | FTS_COMFOLLOW | (search.followLinks ? FTS_LOGICAL : FTS_PHYSICAL);
  char* roots[] = {const_cast<char*>(folder.c_str()), nullptr};
  std::unique_ptr<FTS, FtsCloser> fts(fts_open(roots, mode, nullptr));
  if (!fts) return fail("cannot search '" + folder + "': " + std::strerror(errno));
  std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::string canonicalPrefix;
  if (!search.followLinks) {
    std::error_code ec;
    canonicalPrefix = fs::canonical(folder, ec).string();
    if (ec) return fail("cannot search '" + folder + "': " + ec.message());
    if (!canonicalPrefix.ends_with('/')) canonicalPrefix += '/';
  }
  errno = 0;
  while (FTSENT* entry = fts_read(fts.get())) {
    std::string path = entry->fts_path;
    switch (entry->fts_info) {
      case FTS_DNR:
      case FTS_ERR:
        search.reportProblem("cannot search '" + path + "': " + std::strerror(entry->fts_errno));
        break;
      case FTS_DC:
        // Every entry's fts_path shares one buffer: the folder looped back to is its
        // own length of it.
        search.reportProblem("not following '" + path + "': it leads back to '" +
                             path.substr(0, entry->fts_cycle->fts_pathlen) + "'");
        break;
      case FTS_NS:
        if (!hasJpegExtension(entry->fts_name)) {
          search.reportProblem("cannot access '" + path + "': " +
                               std::strerror(entry->fts_errno));
          break;
        }
        [[fallthrough]];
      case FTS_F:
        if (!search.followLinks && entry->fts_level > 0 && hasJpegExtension(entry->fts_name)) {
          std::string below = path.substr(prefix.size());
          photos.push_back(
              PhotoFile{canonicalPrefix + below, mtimeOf(*entry->fts_statp), std::move(below)});
          break;
        }
        [[fallthrough]];
      case FTS_SL:
      case FTS_SLNONE:
      case FTS_DEFAULT:
        if (entry->fts_level > 0 && hasJpegExtension(entry->fts_name)) {
          addFound(*entry, path.substr(prefix.size()), photos);
        }
        break;
      default:
        break;
    }
    errno = 0;
  }
  if (errno != 0) return fail("cannot search '" + folder + "': " + std::strerror(errno));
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
    fs::file_status status = fs::status(given, ec);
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::string("cannot read: ") + std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int err = errno;
    close(fd);
    return fail(std::string("cannot read: ") + std::strerror(err));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return fail("cannot read: not a regular file");
  }
  return OpenedPhoto(fd, static_cast<std::uint64_t>(info.st_size), mtimeOf(info));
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
  if (lseek(fd_, 0, SEEK_SET) != 0) return fail(std::string("cannot read: ") + std::strerror(errno));
  return {};
}

}  // namespace photo_scorer
