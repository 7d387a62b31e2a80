#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/sidecar_file.h"
#include "platform/sidecar_file_parts.h"
#include "platform/windows_error.h"

namespace photo_scorer {
namespace {

// The permission bits a sidecar counts as having: everyone may read it, and write it
// unless it has the read-only attribute.
constexpr std::uint32_t kWritable = 0666;
constexpr std::uint32_t kReadOnly = 0444;
constexpr std::uint32_t kOwnerWrite = 0200;

std::string lastError() { return windowsErrorText(GetLastError()); }

std::wstring wide(const std::string& path) { return pathFromUtf8(path).native(); }

// Closes a handle however the call ends.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens the sidecar itself, never what a link names; sharing everything keeps the
// look from disturbing anyone.
HANDLE openOwn(const std::string& path, DWORD access) {
  return CreateFileW(wide(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Why a sidecar as its handle describes it is refused; nothing when it may be read.
std::optional<std::string> refusal(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "a symbolic link";
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(file) != FILE_TYPE_DISK) {
    return "cannot read: not a regular file";
  }
  if (info.nNumberOfLinks > 1) return std::to_string(info.nNumberOfLinks) + " hard links";
  if (sizeOf(info) > kMaxSidecarBytes) return sizeLimitText();
  return std::nullopt;
}

// Reads from `file`. A read asks for at most kMaxSidecarBytes + 1 bytes, well within
// what a DWORD counts.
Result<std::size_t> readSome(HANDLE file, char* into, std::size_t room) {
  DWORD got = 0;
  if (!ReadFile(file, into, static_cast<DWORD>(room), &got, nullptr)) return fail(lastError());
  return std::size_t{got};
}

// Creates a new file of a unique name beside `path`, never through a link; gives its
// handle and name.
Result<std::pair<HANDLE, std::string>> createTemporary(const std::string& path) {
  std::filesystem::path target = pathFromUtf8(path);
  std::string stem = utf8FromPath(target.parent_path() / (L"." + target.filename().native()));
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string temporary = stem + temporaryNameSuffix();
    HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return std::pair{file, temporary};
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return fail(windowsErrorText(error));
    }
  }
  return fail("no free name for a temporary file");
}

Status writeAll(HANDLE file, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1u << 30));
    if (!WriteFile(file, text.data() + written, chunk, &n, nullptr)) return fail(lastError());
    written += n;
  }
  return {};
}

// Renames the finished file over the sidecar, unless the sidecar changed since it
// was read: then the rename would replace something never looked at.
Status putInPlace(const std::string& temporary, const std::string& path, const SidecarFile& read) {
  std::optional<BY_HANDLE_FILE_INFORMATION> present;
  {
    Handle file(openOwn(path, FILE_READ_ATTRIBUTES));
    if (!file.valid()) {
      DWORD error = GetLastError();
      if (!missing(error)) return fail(windowsErrorText(error));
    } else {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(file.get(), &info)) return fail(lastError());
      present = info;
    }
  }
  if (read.identity) {
    if (!present ||
        (present->dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
            0 ||
        present->nNumberOfLinks != 1 || !(identityOf(*present) == read.identity->file)) {
      return fail("it changed while it was being rewritten");
    }
    if (!MoveFileExW(wide(temporary).c_str(), wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return fail(lastError());
    }
    return {};
  }
  if (present) return fail("it appeared while it was being written");
  // Without MOVEFILE_REPLACE_EXISTING the rename is refused when a file of that name
  // appeared meanwhile.
  if (!MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return fail("it appeared while it was being written");
    }
    return fail(windowsErrorText(error));
  }
  return {};
}

}  // namespace

bool SidecarFile::readOnly() const {
  return identity && (identity->permissions & kOwnerWrite) == 0;
}

Result<SidecarFile> readSidecarFile(const std::string& path) {
  Handle file(openOwn(path, GENERIC_READ));
  if (!file.valid()) {
    DWORD error = GetLastError();
    if (missing(error)) return SidecarFile{};
    return fail("cannot read: " + windowsErrorText(error));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return fail("cannot read: " + lastError());
  if (auto refused = refusal(file.get(), info)) return fail(*refused);
  SidecarFile sidecar;
  bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  sidecar.identity =
      SidecarFile::Identity{identityOf(info), 0, 0, readOnly ? kReadOnly : kWritable};
  auto text = readBounded(
      static_cast<std::size_t>(sizeOf(info)),
      [&file](char* into, std::size_t room) { return readSome(file.get(), into, room); });
  if (!text) return std::unexpected(text.error());
  sidecar.text = std::move(*text);
  return sidecar;
}

// Windows gives a new file the permissions its folder passes on, so there is no owner
// to keep and `ownerOf` is not needed.
Status replaceSidecarFile(const std::string& path, const std::string& text, const SidecarFile& read,
                          const std::string&) {
  auto created = createTemporary(path);
  if (!created) return fail("cannot write: " + created.error().message());
  auto [file, temporary] = *created;
  Status done = writeAll(file, text);
  if (done && !FlushFileBuffers(file)) done = fail(lastError());
  if (!CloseHandle(file) && done) done = fail(lastError());
  if (done) done = putInPlace(temporary, path, read);
  if (!done) {
    DeleteFileW(wide(temporary).c_str());
    return fail("cannot write: " + done.error().message());
  }
  return {};
}

}  // namespace photo_scorer
