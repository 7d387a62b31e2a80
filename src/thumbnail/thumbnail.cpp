#include "thumbnail/thumbnail.h"

#include "jpeg/jpeg.h"
#include "thumbnail/rgb_shrink.h"

namespace photo_scorer {

namespace {

// Enough for a picture a few hundred pixels wide, and small in a page of many.
constexpr int kThumbnailQuality = 75;

}  // namespace

Result<Thumbnail> makeThumbnail(std::span<const std::uint8_t> photo) {
  // The headers are checked first, as the service checks them: a file that would
  // take too much memory or time to decode is refused before any decoding.
  auto structure = scanJpegMarkers(photo);
  if (!structure) return std::unexpected(structure.error());
  auto decoded = decodeScaled(photo.first(structure->length), kThumbnailLongSide);
  if (!decoded) return std::unexpected(decoded.error());
  Thumbnail thumbnail;
  thumbnail.orientation = structure->orientation;
  thumbnail.image =
      turnUpright(shrinkToLongSide(*decoded, kThumbnailLongSide), structure->orientation);
  auto jpeg = encodeRgbJpeg(thumbnail.image.pixels, thumbnail.image.width, thumbnail.image.height,
                            kThumbnailQuality);
  if (!jpeg) return std::unexpected(Error::wrap("cannot encode the thumbnail: ", jpeg.error()));
  thumbnail.jpeg = std::move(*jpeg);
  return thumbnail;
}

}  // namespace photo_scorer
