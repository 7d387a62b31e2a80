// A sidecar file read and replaced without harm to anything beside it.
//
// A sidecar is refused when it is a symbolic link, has more than one hard link (a
// rename over it would cut the link), is not a regular file, is larger than
// kMaxSidecarBytes or, for a process that is not root, belongs to another user. A
// replacement is written to a new file of a unique name in the same folder, created
// exclusively and never through a link, flushed to disk, given the owner, group and
// permissions of the sidecar it replaces, and renamed over it, so that an
// interrupted run leaves the old sidecar or the new one. Any thread may call these;
// the process's umask shapes a new sidecar's permissions.
//
// On Windows, which has no owners of this kind nor permission bits, a sidecar is
// refused when it is a link (a reparse point), has more than one hard link, is not a
// regular file or is too large; the replacement is renamed over it with
// MoveFileExW, and one with the read-only attribute counts as without write bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/common.h"
#include "platform/files.h"

namespace photo_scorer {

struct SidecarFile {
  // The file's text; empty when there is no sidecar yet.
  std::string text;
  // What the sidecar was when it was read; empty when there was none.
  struct Identity {
    FileIdentity file;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // The permission bits (07777).
    std::uint32_t permissions = 0;
  };
  std::optional<Identity> identity;

  // Without its owner's write bit: the user asked for it to stay as it is.
  bool readOnly() const;
};

// Reads the sidecar at `path`, or finds that there is none. An error's text says
// why the sidecar is refused or cannot be read.
Result<SidecarFile> readSidecarFile(const std::string& path);

// Puts `text` in place of the sidecar `read` describes (a new file when there was
// none). Fails, leaving it as it is, when the sidecar changed since it was read. A new
// sidecar made by root is given the owner and group of the file at `ownerOf` (the
// photo), so that its user can go on editing it.
Status replaceSidecarFile(const std::string& path, const std::string& text, const SidecarFile& read,
                          const std::string& ownerOf);

}  // namespace photo_scorer
