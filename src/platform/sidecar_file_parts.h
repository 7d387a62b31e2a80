// What the sidecar files of every system share, inside the platform folder: the
// names tried for the temporary file a new sidecar is written to, and the text of
// the size limit. Any thread may call these.
#pragma once

#include <string>

namespace photo_scorer {

// Tries at new names of the temporary file before giving up: each is taken only
// when another process holds a file of that very name.
constexpr int kTemporaryNameTries = 100;

// ".photo-scorer-" and 12 random letters and digits, the end of a temporary name.
std::string temporaryNameSuffix();

// Why a sidecar over the size limit is refused.
std::string sizeLimitText();

}  // namespace photo_scorer
