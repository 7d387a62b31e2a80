/*
 * Prunes the score cache first and the photo contents second, giving exit status 1 at the first
 * step that fails.
 */
#include "client/prune_command.h"

#include <cstdio>

#include "common/common.h"
#include "photos/photos.h"
#include "service_client/service_client.h"

namespace photo_scorer {

int pruneCacheOfDeletedPhotos(const ClientOptions& options,
                              const std::function<void(const std::string&)>& complain) {
  auto count = pruneScoreCache(options.cache, options.dryRun, [&options](const std::string& id) {
    // Escaped so that an id holding a line break still takes one line.
    if (options.dryRun) std::printf("%s\n", escapeControlCharacters(id).c_str());
  });
  if (!count) {
    complain(count.error().message());
    return 1;
  }
  std::printf("%s %zu %s of deleted photos from '%s'\n",
              options.dryRun ? "would remove" : "removed", *count, *count == 1 ? "row" : "rows",
              escapeControlCharacters(options.cache).c_str());
  std::fflush(stdout);
  // A dry run must end here: the call below is given no dry-run choice.
  if (options.dryRun) return 0;
  Status pruned = prunePhotoContents(photoContentsFile(cacheFolder(options.cache)), photoDeleted);
  if (!pruned) {
    complain(pruned.error().message());
    return 1;
  }
  return 0;
}

}  // namespace photo_scorer
