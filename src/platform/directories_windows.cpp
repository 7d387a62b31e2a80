/*
 * Makes one folder through the Win32 API and turns a failure's code into the errno value that
 * makeDirectories puts in its message.
 */
#include <windows.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/one_directory.h"

namespace photo_scorer {

int makeOneDirectory(const std::string& path, unsigned) {
  if (CreateDirectoryW(pathFromUtf8(path).c_str(), nullptr)) return 0;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
      errno = EACCES;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    case ERROR_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      // Every other code sets errno too, or a value left by an earlier call would be reported.
      errno = EIO;
  }
  return -1;
}

}  // namespace photo_scorer
