/*
 * Opens and describes files on Windows and converts names between UTF-8 and UTF-16. Both status
 * functions end in statusOfHandle: fileStatus passes a handle it opens and closes itself,
 * openFileStatus the one behind a C-library descriptor, which stays open. Win32 failures are
 * turned into errno, so callers can use std::strerror as they do on Linux.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/files.h"

namespace photo_scorer {

namespace {

// errno for the reasons a file cannot be looked at that callers tell apart.
void setErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    default:
      errno = EIO;
  }
}

std::optional<FileStatus> statusOfHandle(HANDLE file, bool ownLinks) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    setErrnoFrom(GetLastError());
    return std::nullopt;
  }
  FileStatus status;
  // This test comes first because a link to a folder also carries the directory attribute and
  // would otherwise count as a folder.
  if (ownLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = FileKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = FileKind::kDirectory;
  } else if (GetFileType(file) == FILE_TYPE_DISK) {
    status.kind = FileKind::kRegular;
  }
  status.sizeBytes = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Windows counts time in 100 ns steps since 1601-01-01 UTC.
  constexpr std::int64_t kStepsFrom1601To1970 = 116'444'736'000'000'000;
  std::int64_t steps = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  // One second after the start of 1970 is 10,000,000 steps past the constant, which gives
  // 1,000,000,000 ns. Earlier times come out negative, hence the signed type.
  status.mtimeNs = (steps - kStepsFrom1601To1970) * 100;
  status.identity = {info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return status;
}

}  // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  std::wstring wide;
  // MultiByteToWideChar treats a length of 0 as an error, so an empty path is answered before the
  // call.
  if (utf8.empty()) return wide;
  // The first call only measures, the second converts. As the length is passed explicitly, no
  // terminating null is counted: the 5 bytes of "C:\ü" become 4 UTF-16 units.
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                   nullptr, 0);
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                      length);
  return wide;
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  std::string utf8;
  if (wide.empty()) return utf8;
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                      length, nullptr, nullptr);
  return utf8;
}

// Windows has no FIFOs among files, so nothing can stall an open.
int openForReading(const std::string& path, Blocking) {
  return _wopen(pathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::optional<FileStatus> fileStatus(const std::string& path, Links links) {
  // Folders open only with backup semantics; reading attributes needs no access to
  // the content, and sharing everything keeps the look from disturbing anyone.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  // Without this flag the open goes through a link to its target, and the handle then describes
  // that target.
  if (links == Links::kOwn) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileW(pathFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    setErrnoFrom(GetLastError());
    return std::nullopt;
  }
  std::optional<FileStatus> status = statusOfHandle(file, links == Links::kOwn);
  CloseHandle(file);
  return status;
}

std::optional<FileStatus> openFileStatus(int fd) {
  // The handle still belongs to the descriptor, so it must not be closed here.
  auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  return statusOfHandle(file, false);
}

}  // namespace photo_scorer
