// Pruning a score cache: the rows of photos deleted since they were scored leave it.
//
// A row goes when its id is an absolute path whose file is gone while the folder that
// held it is still there. A folder that is gone is never taken for deleted photos: it
// cannot be told from a drive that is unplugged or a folder that was moved, so its
// rows stay. Ids that are not absolute paths (a catalogue's) always stay.
//
// Main thread only: the client prunes before or instead of any other work.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/common.h"

namespace photo_scorer {

// Whether the row of photo `id` should leave the cache, by the rule above.
bool photoDeleted(const std::string& id);

// Removes (or, with `dryRun`, only finds) the rows of the score cache file `cacheFile`
// whose photos were deleted, calling `found` with each one's id; gives their number.
// A missing file is an error, never created.
Result<std::size_t> pruneScoreCache(const std::string& cacheFile, bool dryRun,
                                    const std::function<void(const std::string&)>& found);

}  // namespace photo_scorer
