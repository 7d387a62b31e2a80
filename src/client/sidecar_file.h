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
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "common/common.h"

namespace photo_scorer {

struct SidecarFile {
  // The file's text; empty when there is no sidecar yet.
  std::string text;
  // What the sidecar was when it was read; empty when there was none.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t permissions = 0;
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
// sidecar made by root is given the owner and group of the photo at `photoPath`, so
// that its user can go on editing it.
Status replaceSidecarFile(const std::string& path, const std::string& text,
                          const SidecarFile& read, const std::string& photoPath);

}  // namespace photo_scorer
