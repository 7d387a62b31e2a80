// The score cache a started service uses when none is named: one file per model.
//
// A score belongs to the model that made it. A cache shared by every model would
// answer a new model with the old one's scores, so each model gets its own file,
// named from a hash of the model file's bytes: changing the model, even in place
// under the same name, changes the file.
#pragma once

#include <string>

#include "common/common.h"

namespace photo_scorer {

// The folder of the default score caches: photo-scorer under $XDG_CACHE_HOME when
// that is an absolute path, else ~/.cache/photo-scorer.
std::string defaultCacheFolder();

// "FOLDER/scores-HASH.sqlite" for the model at `modelPath`, HASH being the first 16
// hex digits of the SHA-256 of its bytes.
Result<std::string> modelCachePath(const std::string& folder, const std::string& modelPath);

}  // namespace photo_scorer
