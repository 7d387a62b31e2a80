// What the sidecar files of every system share, inside the platform folder: the
// names tried for the temporary file a new sidecar is written to, the text of the
// size limit, and the read that keeps to it. Any thread may call these.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/common.h"

namespace photo_scorer {

// Tries at new names of the temporary file before giving up: each is taken only
// when another process holds a file of that very name.
constexpr int kTemporaryNameTries = 100;

// ".photo-scorer-" and 12 random letters and digits, the end of a temporary name.
std::string temporaryNameSuffix();

// Why a sidecar over the size limit is refused.
std::string sizeLimitText();

// Reads at most `room` bytes of the open sidecar into `into`: how many it read, 0 at
// its end, or the system's words for why it could not.
using ReadSome = std::function<Result<std::size_t>(char* into, std::size_t room)>;

// Reads the open sidecar to its end with `readSome`, at most kMaxSidecarBytes; a
// longer file is refused. `expected` is the size the system gave for it.
Result<std::string> readBounded(std::size_t expected, const ReadSome& readSome);

}  // namespace photo_scorer
