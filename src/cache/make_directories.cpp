/*
 * Finds the folder of a file path by its text alone, then creates that folder on disk.
 * makeDirectories calls itself on the parent until it meets a directory that exists, then makes
 * the missing ones from the top down, and the first failure ends the chain and is passed up
 * unchanged.
 */
#include "cache/make_directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace photo_scorer {

namespace {

// The path without "." parts, doubled slashes and "name/.." pairs, by its text
// alone (symbolic links are not followed); "." when nothing is left.
std::string cleanPath(std::string_view path) {
  bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels only a real name before it: "a/../../b" drops "a", keeps the second ".."
      // and gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // "/.." is "/"
    }
    parts.push_back(part);
  }
  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += parts[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

Error mkdirError(const std::string& path, int error) {
  return Error("mkdir " + path + ": " + std::system_category().message(error));
}

}  // namespace

std::string directoryOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/x" yields "/"; without it the text would be empty and clean to
  // ".".
  return cleanPath(path.substr(0, slash + 1));
}

Status makeDirectories(const std::string& directory, mode_t mode) {
  struct stat info;
  // stat follows symbolic links, so a link to a directory counts as one.
  if (stat(directory.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return std::unexpected(mkdirError(directory, ENOTDIR));
  }
  // Trailing slashes are skipped before looking for the parent: "a/b//" gives "a". For "/a" the
  // slash is at 0 and for "a" there is none, so neither recurses.
  std::size_t slash = directory.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : directory.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    Status parent = makeDirectories(directory.substr(0, slash), mode);
    if (!parent) return parent;
  }
  if (mkdir(directory.c_str(), mode) != 0) {
    // Saved first, because lstat may overwrite errno.
    int error = errno;
    // Another process may have made it in the meantime.
    if (lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return std::unexpected(mkdirError(directory, error));
  }
  return {};
}

}  // namespace photo_scorer
