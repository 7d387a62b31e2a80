// The score cache a started service uses when none is named: one file per model.
//
// A score belongs to the model that made it. A cache shared by every model would
// answer a new model with the old one's scores, so each model gets its own file,
// named from a hash of the model file's bytes: changing the model, even in place
// under the same name, changes the file. The services the client starts turn each
// photo upright by its EXIF orientation, which changes the scores of photos taken
// sideways; the file's name says so ("-upright"), so that the scores of a service
// that scores photos as stored are never mixed in.
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

// The folder of the default score caches: photo-scorer under $XDG_CACHE_HOME when
// that is an absolute path, else ~/.cache/photo-scorer.
std::string defaultCacheFolder();

// "FOLDER/scores-HASH-upright.sqlite" for the model at `modelPath`, HASH being the
// first 16 hex digits of the SHA-256 of its bytes.
Result<std::string> modelCachePath(const std::string& folder, const std::string& modelPath);

// The same name for a given HASH (the usage text shows it with "HASH").
std::string modelCacheFile(const std::string& folder, std::string_view hash);

}  // namespace photo_scorer
