// thumbnail: small upright copies of photos, for a page that shows them, and the
// cache that keeps them between runs.
//
// A thumbnail is decoded at a reduced scale by the JPEG library (1/8 to 1/1 in
// eighths, the smallest that still covers the long side), so that a large photo is
// never decoded whole, then shrunk to kThumbnailLongSide by averaging, turned
// upright by its Exif orientation and encoded again as a small JPEG.
//
// Threads: makeThumbnail is a pure function, safe from any number of threads at
// once. A ThumbnailCache belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"
#include "jpeg/jpeg.h"

namespace photo_scorer {

// The long side of a thumbnail, in pixels; a smaller photo keeps its size.
inline constexpr int kThumbnailLongSide = 320;

struct Thumbnail {
  // Upright.
  RgbImage image;
  // `image` encoded as a JPEG file.
  std::string jpeg;
  // The Exif orientation the photo was turned by, 1 to 8.
  int orientation = 1;
};

// The thumbnail of the JPEG file `photo`. Fails with the reason for a file the
// decoder refuses (by its headers, as the service would) or cannot decode.
Result<Thumbnail> makeThumbnail(std::span<const std::uint8_t> photo);

// What the cache keeps of one photo: its thumbnail and what was learnt of the photo
// with it, so that a later run need not open the photo again.
struct StoredThumbnail {
  std::string jpeg;
  int width = 0;
  int height = 0;
  int orientation = 1;
  // The 64-bit difference hash of the thumbnail.
  std::uint64_t differenceHash = 0;
  // When the photo was taken, in nanoseconds, as its own metadata says; empty when
  // it says nothing.
  std::optional<std::int64_t> captureTimeNs;
};

// A SQLite file of thumbnails, keyed by the photo's path, its modification time in
// nanoseconds and how it was turned (always upright here). Storing a photo's
// thumbnail forgets those of its earlier modification times.
class ThumbnailCache {
 public:
  // Opens or creates the file at `path`, and its folder.
  static Result<ThumbnailCache> open(const std::string& path);
  ThumbnailCache(ThumbnailCache&&) noexcept;
  ThumbnailCache& operator=(ThumbnailCache&&) noexcept;
  ~ThumbnailCache();

  // Reads every entry of `photos` inside one read transaction; an entry that is not
  // kept is empty.
  struct PhotoKey {
    std::string path;
    std::int64_t mtimeNs = 0;
  };
  Result<std::vector<std::optional<StoredThumbnail>>> findAll(std::span<const PhotoKey> photos);

  // Stores the entries in one transaction.
  Status storeAll(std::span<const PhotoKey> photos, std::span<const StoredThumbnail> thumbnails);

 private:
  struct Database;
  explicit ThumbnailCache(std::unique_ptr<Database> database);
  std::unique_ptr<Database> database_;
};

// "FOLDER/thumbnails.sqlite".
std::string thumbnailCacheFile(const std::string& folder);

}  // namespace photo_scorer
