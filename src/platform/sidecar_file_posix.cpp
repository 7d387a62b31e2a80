
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/sidecar_file.h"
#include "platform/sidecar_file_parts.h"

namespace photo_scorer {
namespace {

std::string systemError(int err) { return std::strerror(err); }

// Why a sidecar as lstat() saw it is refused; nothing when it may be read.
std::optional<std::string> refusal(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "a symbolic link";
  if (!S_ISREG(status.st_mode)) return "cannot read: not a regular file";
  if (status.st_nlink > 1) return std::to_string(status.st_nlink) + " hard links";
  if (::geteuid() != 0 && status.st_uid != ::geteuid()) {
    return "owned by another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if (static_cast<std::uint64_t>(status.st_size) > kMaxSidecarBytes) return sizeLimitText();
  return std::nullopt;
}

bool sameFile(const struct stat& status, const SidecarFile::Identity& identity) {
  return static_cast<std::uint64_t>(status.st_dev) == identity.file.volume &&
         static_cast<std::uint64_t>(status.st_ino) == identity.file.index;
}

// Reads from `fd`, again when a signal cuts the read short.
Result<std::size_t> readSome(int fd, char* into, std::size_t room) {
  for (;;) {
    ssize_t got = ::read(fd, into, room);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(systemError(errno));
  }
}

Status writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemError(errno));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// Creates a new file of a unique name beside `path`, never through a link; gives its
// descriptor and name.
Result<std::pair<int, std::string>> createTemporary(const std::string& path, mode_t mode) {
  std::filesystem::path target(path);
  std::string stem = (target.parent_path() / ("." + target.filename().string())).string();
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string temporary = stem + temporaryNameSuffix();
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, temporary};
    if (errno != EEXIST) return fail(systemError(errno));
  }
  return fail("no free name for a temporary file");
}

// Gives the new file the owner, group and permissions of the sidecar it replaces.
Status keepIdentity(int fd, const SidecarFile::Identity& identity) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(systemError(errno));
  if ((status.st_uid != identity.owner || status.st_gid != identity.group) &&
      ::fchown(fd, identity.owner, identity.group) != 0) {
    return fail("cannot keep its owner and group: " + systemError(errno));
  }
  if (::fchmod(fd, identity.permissions) != 0) return fail(systemError(errno));
  return {};
}

// Gives a new file the owner and group of the photo.
Status givePhotosOwner(int fd, const std::string& photoPath) {
  struct stat photo {};
  if (::stat(photoPath.c_str(), &photo) != 0) return fail(systemError(errno));
  if (::fchown(fd, photo.st_uid, photo.st_gid) != 0) {
    return fail("cannot give it the photo's owner and group: " + systemError(errno));
  }
  return {};
}

// Renames the finished file over the sidecar, unless the sidecar changed since it
// was read: then the rename would replace something never looked at.
Status putInPlace(const std::string& temporary, const std::string& path, const SidecarFile& read) {
  struct stat status {};
  bool present = ::lstat(path.c_str(), &status) == 0;
  if (!present && errno != ENOENT) return fail(systemError(errno));
  if (read.identity) {
    if (!present || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        !sameFile(status, *read.identity)) {
      return fail("it changed while it was being rewritten");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(systemError(errno));
    return {};
  }
  if (present) return fail("it appeared while it was being written");
  // Atomically refused when a file of that name appeared meanwhile; a file system
  // that cannot do so gets the plain rename after the check above.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno == EEXIST) return fail("it appeared while it was being written");
  if (errno != EINVAL && errno != ENOSYS) return fail(systemError(errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(systemError(errno));
  return {};
}

}  // namespace

bool SidecarFile::readOnly() const {
  return identity && (identity->permissions & S_IWUSR) == 0;
}

Result<SidecarFile> readSidecarFile(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return SidecarFile{};
    return fail("cannot read: " + systemError(errno));
  }
  if (auto refused = refusal(status)) return fail(*refused);
  SidecarFile sidecar;
  sidecar.identity = SidecarFile::Identity{
      {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
      status.st_uid,
      status.st_gid,
      status.st_mode & 07777};
  // Non-blocking, so that a FIFO put there since cannot stall the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("cannot read: " + systemError(errno));
  struct stat opened {};
  Result<std::string> text = fail("it changed while it was being read");
  if (::fstat(fd, &opened) != 0) {
    text = fail("cannot read: " + systemError(errno));
  } else if (sameFile(opened, *sidecar.identity) && S_ISREG(opened.st_mode)) {
    text = readBounded(static_cast<std::size_t>(opened.st_size),
                       [fd](char* into, std::size_t room) { return readSome(fd, into, room); });
  }
  ::close(fd);
  if (!text) return std::unexpected(text.error());
  sidecar.text = std::move(*text);
  return sidecar;
}

Status replaceSidecarFile(const std::string& path, const std::string& text,
                          const SidecarFile& read, const std::string& ownerOf) {
  // A new sidecar gets the permissions the umask allows; a replacement starts private
  // and then takes those of the sidecar it replaces.
  auto created = createTemporary(path, read.identity ? 0600 : 0666);
  if (!created) return fail("cannot write: " + created.error().message());
  auto [fd, temporary] = *created;
  Status done = writeAll(fd, text);
  if (done && read.identity) done = keepIdentity(fd, *read.identity);
  if (done && !read.identity && ::geteuid() == 0) done = givePhotosOwner(fd, ownerOf);
  if (done && ::fsync(fd) != 0) done = fail(systemError(errno));
  if (::close(fd) != 0 && done) done = fail(systemError(errno));
  if (done) done = putInPlace(temporary, path, read);
  if (!done) {
    ::unlink(temporary.c_str());
    return fail("cannot write: " + done.error().message());
  }
  return {};
}

}  // namespace photo_scorer
