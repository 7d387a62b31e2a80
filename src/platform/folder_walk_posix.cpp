#include <fts.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/folder_walk.h"

namespace photo_scorer {

namespace {

std::int64_t mtimeOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Closes an fts walk however the walk ends.
struct FtsCloser {
  void operator()(FTS* fts) const { fts_close(fts); }
};

}  // namespace

Result<std::string> canonicalPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) return fail(ec.message());
  return canonical.string();
}

std::string pathInFolder(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// fts(3) reports unreadable folders and loops of links entry by entry, as find does.
// The walk names entries by whole paths instead of changing the process's working
// directory, which other threads share.
//
// A walk that follows no links below the folder reaches a regular file only through
// real folders, so its canonical path is the folder's own followed by the path below
// it, and the walk's own lstat holds its time: one system call per file.
Status walkFolder(const std::string& folder, bool followLinks,
                  const std::function<void(const FolderEntry&)>& visit) {
  int mode = FTS_NOCHDIR | FTS_COMFOLLOW | (followLinks ? FTS_LOGICAL : FTS_PHYSICAL);
  char* roots[] = {const_cast<char*>(folder.c_str()), nullptr};
  std::unique_ptr<FTS, FtsCloser> fts(fts_open(roots, mode, nullptr));
  if (!fts) return fail(std::strerror(errno));
  std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::string canonicalPrefix;
  if (!followLinks) {
    auto canonical = canonicalPath(folder);
    if (!canonical) return std::unexpected(canonical.error());
    canonicalPrefix = *canonical;
    if (!canonicalPrefix.ends_with('/')) canonicalPrefix += '/';
  }
  errno = 0;
  while (FTSENT* entry = fts_read(fts.get())) {
    FolderEntry found;
    found.path = entry->fts_path;
    found.name = entry->fts_name;
    found.depth = entry->fts_level;
    if (found.path.size() >= prefix.size()) found.below = found.path.substr(prefix.size());
    switch (entry->fts_info) {
      case FTS_DNR:
      case FTS_ERR:
        found.kind = FolderEntry::Kind::kUnsearchable;
        found.problem = std::strerror(entry->fts_errno);
        break;
      case FTS_DC:
        // Every entry's fts_path shares one buffer: the folder looped back to is its
        // own length of it.
        found.kind = FolderEntry::Kind::kLoop;
        found.loopsTo = found.path.substr(0, entry->fts_cycle->fts_pathlen);
        break;
      case FTS_NS:
        found.kind = FolderEntry::Kind::kNotLookedAt;
        found.problem = std::strerror(entry->fts_errno);
        break;
      case FTS_F:
        found.kind = FolderEntry::Kind::kFile;
        break;
      case FTS_SL:
      case FTS_SLNONE:
      case FTS_DEFAULT:
        found.kind = FolderEntry::Kind::kOther;
        break;
      default:
        errno = 0;
        continue;
    }
    if (!followLinks &&
        (found.kind == FolderEntry::Kind::kFile || found.kind == FolderEntry::Kind::kNotLookedAt)) {
      found.canonicalPath = canonicalPrefix + found.below;
      if (found.kind == FolderEntry::Kind::kFile) found.mtimeNs = mtimeOf(*entry->fts_statp);
    }
    visit(found);
    errno = 0;
  }
  if (errno != 0) return fail(std::strerror(errno));
  return {};
}

}  // namespace photo_scorer
