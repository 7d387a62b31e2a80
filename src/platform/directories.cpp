#include "platform/directories.h"

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/one_directory.h"
#include "platform/path_syntax.h"

namespace photo_scorer {

namespace {

// The root that `path` starts with, its separators written the system's way and
// those that end it made one; empty for a relative path.
std::string rootOf(std::string_view path) {
  std::string root(path.substr(0, pathRootLength(path)));
  for (char& c : root) {
    if (isPathSeparator(c)) c = pathSeparator();
  }
  while (root.size() >= 2 && isPathSeparator(root.back()) &&
         isPathSeparator(root[root.size() - 2])) {
    root.pop_back();
  }
  return root;
}

// The last separator in `path`, or npos.
std::size_t lastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isPathSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// The file path without "." parts, doubled separators and "name/.." pairs, by its
// text alone (symbolic links are not followed); "." when nothing is left.
std::string lexicallyCleanFilePath(std::string_view path) {
  std::string cleaned = rootOf(path);
  bool rooted = !cleaned.empty() && isPathSeparator(cleaned.back());
  path.remove_prefix(pathRootLength(path));
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = 0;
    while (slash < path.size() && !isPathSeparator(path[slash])) ++slash;
    std::string_view part = path.substr(0, slash);
    path = slash == path.size() ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // "/.." is "/"
    }
    parts.push_back(part);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) cleaned += pathSeparator();
    cleaned += parts[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

Error mkdirError(const std::string& path, int error) {
  return Error("mkdir " + path + ": " + std::generic_category().message(error));
}

}  // namespace

std::string directoryOf(std::string_view path) {
  std::size_t slash = lastSeparator(path);
  if (slash == std::string_view::npos) return ".";
  return lexicallyCleanFilePath(path.substr(0, slash + 1));
}

Status makeDirectories(const std::string& directory, unsigned mode) {
  if (std::optional<FileStatus> status = fileStatus(directory)) {
    if (status->kind == FileKind::kDirectory) return {};
    return std::unexpected(mkdirError(directory, ENOTDIR));
  }
  std::size_t end = directory.size();
  while (end > 0 && isPathSeparator(directory[end - 1])) --end;
  std::size_t slash = lastSeparator(std::string_view(directory).substr(0, end));
  if (slash != std::string::npos && slash > 0 && slash >= pathRootLength(directory)) {
    Status parent = makeDirectories(directory.substr(0, slash), mode);
    if (!parent) return parent;
  }
  if (makeOneDirectory(directory, mode) != 0) {
    int error = errno;
    // Another process may have made it in the meantime.
    std::optional<FileStatus> made = fileStatus(directory, Links::kOwn);
    if (made && made->kind == FileKind::kDirectory) return {};
    return std::unexpected(mkdirError(directory, error));
  }
  return {};
}

}  // namespace photo_scorer
