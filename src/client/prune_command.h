// --prune: the score cache rid of the rows of photos that are gone. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "client/client_options.h"

namespace photo_scorer {

// Prunes `options.cache`: with --dry-run each id that would go is listed on its own
// line; then how many went, or would go. The entries of deleted photos leave the
// file of photo contents beside the cache too, unseen. What fails goes to `complain`;
// gives the exit status.
int pruneCacheOfDeletedPhotos(const ClientOptions& options,
                              const std::function<void(const std::string&)>& complain);

}  // namespace photo_scorer
