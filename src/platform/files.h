// Files named by paths in UTF-8, the form in which the program keeps every path
// (photo ids, the cache file, the model), and what the system says about them.
// Linux takes the bytes as they are; Windows names files in UTF-16, converted here
// at every call, so that names outside the system's code page open too.
//
// Descriptors are the C library's: read and close them with read() and close().
// Failures set errno, whose text (std::strerror) callers put in their messages.
// Any thread may call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace photo_scorer {

// The system's form of a UTF-8 path, and back. On Windows a name that is not
// valid UTF-16 (an unpaired surrogate) comes back with U+FFFD in its place.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

enum class Blocking { kWait, kNever };

// Opens the file at `path` for reading bytes as they are, not inherited by programs
// started later. kNever keeps a FIFO from stalling the open and later reads (the
// caller refuses anything but a regular file). -1 with errno set on failure.
int openForReading(const std::string& path, Blocking blocking = Blocking::kWait);

enum class FileKind { kRegular, kDirectory, kLink, kOther };

// One file told apart from every other file on the machine while it exists: on
// Linux its device and inode, on Windows its volume and file index.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t sizeBytes = 0;
  // The last modification, in nanoseconds since 1970-01-01 UTC.
  std::int64_t mtimeNs = 0;
  FileIdentity identity;
};

enum class Links { kFollow, kOwn };

// What the file at `path` is; with kOwn a link is described itself (its kind
// kLink). Nothing, with errno set, when there is no such file or it cannot be
// looked at.
std::optional<FileStatus> fileStatus(const std::string& path, Links links = Links::kFollow);

// The same for a file opened by openForReading.
std::optional<FileStatus> openFileStatus(int fd);

}  // namespace photo_scorer
