/*
 * Opens and describes files with the plain POSIX calls; paths pass through with their bytes
 * unchanged. stat, lstat and fstat each fill the same structure, which statusOf turns into a
 * FileStatus, and a failed call leaves its errno for the caller.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/files.h"

namespace photo_scorer {

namespace {

FileStatus statusOf(const struct stat& info) {
  FileStatus status;
  // A FIFO, socket or device matches none of these and keeps the default kOther. The link case can
  // arise only from lstat, since stat describes the link's target.
  if (S_ISREG(info.st_mode)) {
    status.kind = FileKind::kRegular;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = FileKind::kDirectory;
  } else if (S_ISLNK(info.st_mode)) {
    status.kind = FileKind::kLink;
  }
  status.sizeBytes = static_cast<std::uint64_t>(info.st_size);
  // The seconds are widened before multiplying: 2 s and 5 ns give 2,000,000,005.
  status.mtimeNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  status.identity = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
  return status;
}

}  // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string utf8FromPath(const std::filesystem::path& path) { return path.string(); }

int openForReading(const std::string& path, Blocking blocking) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (blocking == Blocking::kNever) flags |= O_NONBLOCK;
  return ::open(path.c_str(), flags);
}

std::optional<FileStatus> fileStatus(const std::string& path, Links links) {
  struct stat info;
  int result = links == Links::kFollow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) return std::nullopt;
  return statusOf(info);
}

std::optional<FileStatus> openFileStatus(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return statusOf(info);
}

}  // namespace photo_scorer
