/*
 * Fills one result slot per photo, from the thumbnail cache where it can and from the photo's file
 * where it cannot. The indices of the slots still open pass from the cache lookup to worker
 * threads, which write straight into those slots; the calling thread then adds capture times and
 * stores the new thumbnails in one batch. Trouble with the cache is reported and the work goes on,
 * while trouble with a photo stays in its own slot.
 */
#include "client/photo_previews.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/common.h"
#include "grouping/grouping.h"
#include "metadata/metadata.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace {

// The preview of one photo without its capture time, made from its file.
PhotoPreview makePreview(const std::string& path) {
  PhotoPreview preview;
  int fd = openForReading(path);
  if (fd < 0) {
    preview.problem = std::strerror(errno);
    return preview;
  }
  std::optional<FileStatus> status = openFileStatus(fd);
  // Checked before the read, because readToEnd takes the whole file into memory. A file of exactly
  // the limit still passes.
  if (!status || status->sizeBytes > kMaxThumbnailPhotoBytes) {
    ::close(fd);
    preview.problem = "too large for a thumbnail";
    return preview;
  }
  auto bytes = readToEnd(fd);
  ::close(fd);
  if (!bytes) {
    preview.problem = bytes.error().message();
    return preview;
  }
  auto made =
      makeThumbnail(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!made) {
    preview.problem = made.error().message();
    return preview;
  }
  StoredThumbnail& stored = preview.thumbnail.emplace();
  stored.jpeg = std::move(made->jpeg);
  stored.width = made->image.width;
  stored.height = made->image.height;
  stored.orientation = made->orientation;
  stored.differenceHash = differenceHash(made->image.pixels, made->image.width, made->image.height);
  return preview;
}

// Makes the previews of the photos at `missing` (indices into `photos`) on `jobs`
// threads.
void makePreviews(const std::vector<ThumbnailCache::PhotoKey>& photos,
                  const std::vector<std::size_t>& missing, int jobs,
                  std::vector<PhotoPreview>& previews) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The shared counter hands out each position once, so no two threads write the same slot, and
    // `previews` is never resized while they run: no lock is needed.
    for (std::size_t i = next++; i < missing.size(); i = next++) {
      previews[missing[i]] = makePreview(photos[missing[i]].path);
    }
  };
  // Declared after `next` and `work`, so that the threads are joined before what they refer to is
  // destroyed.
  std::vector<std::jthread> threads;
  std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), missing.size());
  // Starts at 1 because the calling thread works too: 8 jobs for 3 missing photos give two threads
  // and the caller, and 0 jobs give the caller alone.
  for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
  work();
}

}  // namespace

std::vector<PhotoPreview> loadPreviews(const std::vector<ThumbnailCache::PhotoKey>& photos,
                                       const PreviewRequest& request) {
  std::vector<PhotoPreview> previews(photos.size());
  std::optional<ThumbnailCache> cache;
  if (!request.cacheFile.empty()) {
    auto opened = ThumbnailCache::open(request.cacheFile);
    if (opened) {
      cache.emplace(std::move(*opened));
    } else {
      request.reportProblem(opened.error().message());
    }
  }
  std::vector<std::size_t> missing;
  if (cache) {
    auto found = cache->findAll(photos);
    if (!found) {
      request.reportProblem(found.error().message());
      // Dropping the cache sends every photo down the path below and also skips storing at the
      // end.
      cache.reset();
    } else {
      for (std::size_t i = 0; i < photos.size(); ++i) {
        if ((*found)[i]) {
          previews[i].thumbnail = std::move((*found)[i]);
        } else {
          missing.push_back(i);
        }
      }
    }
  }
  if (!cache) {
    missing.clear();
    for (std::size_t i = 0; i < photos.size(); ++i) missing.push_back(i);
  }
  if (missing.empty()) return previews;
  makePreviews(photos, missing, request.jobs, previews);

  std::vector<ThumbnailCache::PhotoKey> madeKeys;
  std::vector<StoredThumbnail> made;
  for (std::size_t i : missing) {
    // A photo without a thumbnail is not stored, so a later run tries it again.
    if (!previews[i].thumbnail) continue;
    // A photo whose capture time cannot be read is grouped by its file's time.
    if (auto time = readCaptureTime(photos[i].path); time) {
      previews[i].thumbnail->captureTimeNs = *time;
    }
    madeKeys.push_back(photos[i]);
    made.push_back(*previews[i].thumbnail);
  }
  if (cache && !madeKeys.empty()) {
    if (Status stored = cache->storeAll(madeKeys, made); !stored) {
      request.reportProblem(stored.error().message());
    }
  }
  return previews;
}

}  // namespace photo_scorer
