/*
 * Walks a folder depth first on Windows, and resolves and joins paths. walkFolder looks at the
 * root and, when links are not followed, works out its canonical prefix; then Walk::walk lists one
 * folder, entry either reports a name or passes it to descend, and descend calls walk again for
 * the level below. The ancestors list, shared by reference through the recursion, holds the
 * folders from the root down to the current one and is what loops are found by. Trouble below the
 * root is reported as an entry and the walk goes on.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/windows_error.h"

namespace photo_scorer {

namespace {

bool endsWithSeparator(const std::string& path) {
  return path.ends_with('\\') || path.ends_with('/');
}

std::string joined(const std::string& folder, const std::string& name) {
  // A drive root already ends in a separator: "C:\" and "a.jpg" give "C:\a.jpg".
  return endsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

// A folder on the way down, to tell a link that leads back to it.
struct Ancestor {
  FileIdentity identity;
  std::string path;
};

class Walk {
 public:
  Walk(std::size_t prefixLength, bool followLinks, std::string canonicalPrefix,
       const std::function<void(const FolderEntry&)>& visit)
      : prefixLength_(prefixLength),
        followLinks_(followLinks),
        canonicalPrefix_(std::move(canonicalPrefix)),
        visit_(visit) {}

  // Walks the folder at `path`, `depth` below the walked one; false when it could
  // not be read at all.
  bool walk(const std::string& path, int depth, std::vector<Ancestor>& ancestors,
            std::string* problem) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pathFromUtf8(joined(path, "*")).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // The root of an empty drive has not even "." and "..", so finding nothing means an empty
      // folder, not a failure.
      if (error == ERROR_FILE_NOT_FOUND) return true;
      *problem = windowsErrorText(error);
      return false;
    }
    do {
      std::wstring wideName = data.cFileName;
      // In a do loop, continue still evaluates the condition, so FindNextFileW moves on to the
      // next name.
      if (wideName == L"." || wideName == L"..") continue;
      entry(path, utf8FromPath(std::filesystem::path(wideName)), data.dwFileAttributes, depth + 1,
            ancestors);
    } while (FindNextFileW(find, &data));
    // Read before FindClose, which may change it. The normal end of a listing also arrives as an
    // error code, ERROR_NO_MORE_FILES.
    DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
      *problem = windowsErrorText(error);
      return false;
    }
    return true;
  }

 private:
  void entry(const std::string& folder, const std::string& name, DWORD attributes, int depth,
             std::vector<Ancestor>& ancestors) {
    FolderEntry found;
    found.path = joined(folder, name);
    found.name = name;
    found.depth = depth;
    // Walking "C:\Photos" gives a prefix length of 10 with the separator, so "C:\Photos\a\b.jpg"
    // leaves "a\b.jpg".
    found.below = found.path.substr(prefixLength_);
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Must come before the directory test, since a link to a folder has both attributes and would
    // be descended into.
    if (link && !followLinks_) {
      found.kind = FolderEntry::Kind::kOther;
      visit_(found);
      return;
    }
    if (directory) {
      descend(found, ancestors);
      return;
    }
    std::optional<FileStatus> status = fileStatus(found.path);
    if (!status) {
      // A link gets here only when links are followed; one whose target cannot be looked at counts
      // as broken, hence kOther.
      found.kind = link ? FolderEntry::Kind::kOther : FolderEntry::Kind::kNotLookedAt;
      found.problem = std::strerror(errno);
    } else {
      found.kind =
          status->kind == FileKind::kRegular ? FolderEntry::Kind::kFile : FolderEntry::Kind::kOther;
      found.mtimeNs = status->mtimeNs;
    }
    if (!followLinks_ && found.kind != FolderEntry::Kind::kOther) {
      found.canonicalPath = canonicalPrefix_ + found.below;
    }
    visit_(found);
  }

  void descend(FolderEntry& found, std::vector<Ancestor>& ancestors) {
    std::optional<FileStatus> status = fileStatus(found.path);
    if (!status) {
      found.kind = FolderEntry::Kind::kUnsearchable;
      found.problem = std::strerror(errno);
      visit_(found);
      return;
    }
    for (const Ancestor& ancestor : ancestors) {
      // Identities are compared because a link gives the same folder another path. Only folders on
      // the current way down are checked, so one reached through two sibling links is walked
      // twice.
      if (ancestor.identity == status->identity) {
        found.kind = FolderEntry::Kind::kLoop;
        found.loopsTo = ancestor.path;
        visit_(found);
        return;
      }
    }
    ancestors.push_back({status->identity, found.path});
    std::string problem;
    if (!walk(found.path, found.depth, ancestors, &problem)) {
      found.kind = FolderEntry::Kind::kUnsearchable;
      found.problem = problem;
      visit_(found);
    }
    // Each push is undone here, so the list again ends with the folder whose entries are being
    // read.
    ancestors.pop_back();
  }

  std::size_t prefixLength_;
  bool followLinks_;
  std::string canonicalPrefix_;
  // Held by reference: the function must outlive the Walk, as walkFolder's parameter does.
  const std::function<void(const FolderEntry&)>& visit_;
};

}  // namespace

Result<std::string> canonicalPath(const std::string& path) {
  HANDLE file = CreateFileW(pathFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(windowsErrorText(GetLastError()));
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length leaves out the terminating null and is below the buffer size. If the
    // buffer is too small, it is the size needed, null included, so the next try fits. A failure
    // gives 0 and also ends the loop.
    if (length < name.size()) break;
    name.resize(length);
  }
  DWORD error = GetLastError();
  CloseHandle(file);
  if (length == 0) return fail(windowsErrorText(error));
  name.resize(length);
  // The system gives the long form: \\?\C:\... or \\?\UNC\server\share\...
  if (name.starts_with(L"\\\\?\\UNC\\")) {
    // Drops the 8 characters of the prefix and puts two backslashes back: \\?\UNC\server\share
    // becomes \\server\share.
    name = L"\\\\" + name.substr(8);
  } else if (name.starts_with(L"\\\\?\\")) {
    name = name.substr(4);
  }
  return utf8FromPath(std::filesystem::path(name));
}

std::string pathInFolder(const std::string& folder, std::string_view name) {
  return joined(folder, std::string(name));
}

Status walkFolder(const std::string& folder, bool followLinks,
                  const std::function<void(const FolderEntry&)>& visit) {
  std::optional<FileStatus> root = fileStatus(folder);
  if (!root) return fail(std::strerror(errno));
  std::string prefix = endsWithSeparator(folder) ? folder : folder + "\\";
  std::string canonicalPrefix;
  if (!followLinks) {
    auto canonical = canonicalPath(folder);
    if (!canonical) return std::unexpected(canonical.error());
    canonicalPrefix = *canonical;
    if (!endsWithSeparator(canonicalPrefix)) canonicalPrefix += '\\';
  }
  Walk walk(prefix.size(), followLinks, canonicalPrefix, visit);
  // The root goes in first, with the identity of its target if it is a link, so that a link back
  // to it is found as a loop.
  std::vector<Ancestor> ancestors{{root->identity, folder}};
  std::string problem;
  // A root that can be looked at but not listed is handed to visit at depth 0, and the call still
  // succeeds.
  if (!walk.walk(folder, 0, ancestors, &problem)) {
    FolderEntry found;
    found.kind = FolderEntry::Kind::kUnsearchable;
    found.path = folder;
    found.problem = problem;
    visit(found);
  }
  return {};
}

}  // namespace photo_scorer
