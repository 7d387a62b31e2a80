/*
 * Reads a rating out of a photo's own metadata, trying XMP before EXIF. readEmbeddedRating runs
 * readRating inside withExiv2, so an Exiv2 exception comes back as an error, and finiteNumber
 * decides whether a tag's text is usable.
 */
#include "metadata/embedded_rating.h"

#include <charconv>
#include <cmath>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <memory>

#include "metadata/exiv2_library.h"

namespace photo_scorer {
namespace {

// The whole text must be one finite number: "4 stars" stops short of the end, and from_chars
// accepts "inf" and "nan", which isfinite then turns away.
std::optional<double> finiteNumber(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

Result<std::optional<double>> readRating(const std::string& photoPath) {
  auto image = readPhotoMetadata(photoPath);
  if (!image) return std::unexpected(image.error());
  const Exiv2::XmpData& xmp = (*image)->xmpData();
  if (auto found = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating")); found != xmp.end()) {
    if (auto rating = finiteNumber(found->toString())) return rating;
  }
  const Exiv2::ExifData& exif = (*image)->exifData();
  if (auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Rating")); found != exif.end()) {
    if (auto rating = finiteNumber(found->toString())) return rating;
  }
  return std::optional<double>();
}

}  // namespace

Result<std::optional<double>> readEmbeddedRating(const std::string& photoPath) {
  constexpr std::string_view kContext = "cannot read the photo's own rating: ";
  return withExiv2(kContext, [&]() -> Result<std::optional<double>> {
    auto rating = readRating(photoPath);
    // withExiv2 prefixes only exceptions, so errors returned as values get the same context here.
    if (!rating) return std::unexpected(Error::wrap(kContext, rating.error()));
    return rating;
  });
}

}  // namespace photo_scorer
