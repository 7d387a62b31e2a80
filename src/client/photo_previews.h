// The thumbnails of listed photos with what grouping needs of them (difference hash
// and capture time), taken from the thumbnail cache or made from the photos and
// kept there.
//
// Called on the main thread: thumbnails are made on `jobs` threads of their own,
// the capture times then read through Exiv2 on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "thumbnail/thumbnail.h"

namespace photo_scorer {

struct PhotoPreview {
  // Empty when no thumbnail could be made; `problem` then says why.
  std::optional<StoredThumbnail> thumbnail;
  std::string problem;
};

struct PreviewRequest {
  // The file of the thumbnail cache; none when empty.
  std::string cacheFile;
  int jobs = 1;
  // Told, as one line for the user, when the cache cannot be used; the previews are
  // then made without it.
  std::function<void(const std::string& problem)> reportProblem;
};

// The preview of each photo of `photos` (absolute paths and modification times in
// nanoseconds), in the same order. A photo whose preview is cached is not opened.
std::vector<PhotoPreview> loadPreviews(const std::vector<ThumbnailCache::PhotoKey>& photos,
                                       const PreviewRequest& request);

}  // namespace photo_scorer
