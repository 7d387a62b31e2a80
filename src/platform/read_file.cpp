/*
 * Reads whole files through descriptors: readFile opens a path and passes it to readToEnd, which
 * loops until read returns 0.
 */
#include "platform/read_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kGrowth = 64 * 1024;

std::unexpected<Error> systemError() { return fail(std::strerror(errno)); }

}  // namespace

Result<std::string> readToEnd(int fd) {
  std::string bytes;
  std::optional<FileStatus> status = openFileStatus(fd);
  if (status && status->sizeBytes > 0) bytes.resize(static_cast<std::size_t>(status->sizeBytes));
  std::size_t filled = 0;
  for (;;) {
    // A buffer filled to the reported size still grows by 64 KiB, since only a read of 0 bytes
    // proves the end.
    if (filled == bytes.size()) bytes.resize(filled + kGrowth);
    ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Result<std::string> readFile(const std::string& path) {
  int fd = openForReading(path);
  if (fd < 0) return systemError();
  Result<std::string> bytes = readToEnd(fd);
  // Any error text was already made from errno, so close cannot disturb it.
  close(fd);
  return bytes;
}

}  // namespace photo_scorer
