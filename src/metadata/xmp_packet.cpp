#include <charconv>
#include <cmath>
#include <exiv2/error.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <limits>

#include "metadata/exiv2_library.h"
#include "metadata/metadata.h"

namespace photo_scorer {
namespace {

// Every XMP packet declares it.
constexpr std::string_view kRdfNamespaceUri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kRatingKey = "Xmp.xmp.Rating";
constexpr const char* kOwnRatingKey = "Xmp.photoscorer.Rating";
constexpr const char* kScoreKey = "Xmp.photoscorer.Score";
// What Exiv2 itself puts before the packet of a sidecar file.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::optional<double> numberAt(const Exiv2::XmpData& xmp, const char* key) {
  auto found = xmp.findKey(Exiv2::XmpKey(key));
  if (found == xmp.end()) return std::nullopt;
  std::string text = found->toString();
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A rating that is not a number is the user's business: NaN equals no rating this
  // program wrote, so it counts as set by hand.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

std::string fourDecimals(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

// A rating as catalogues write it: a whole number without decimals.
std::string ratingText(double value) {
  char text[64];
  bool whole = std::abs(value) < 1e15 && value == std::trunc(value);
  auto [end, ec] = whole ? std::to_chars(text, text + sizeof text, static_cast<long long>(value))
                         : std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

Result<Exiv2::XmpData> decode(std::string_view packet) {
  Exiv2::XmpData xmp;
  // Exiv2 reads any XML without RDF as an empty packet; such a file is someone
  // else's and must not be replaced.
  if (!packet.empty() && (packet.find(kRdfNamespaceUri) == std::string_view::npos ||
                          Exiv2::XmpParser::decode(xmp, std::string(packet)) != 0)) {
    return fail("not a readable XMP packet");
  }
  return xmp;
}

Result<std::string> encode(std::string_view packet, const SidecarRating& changes) {
  auto xmp = decode(packet);
  if (!xmp) return std::unexpected(xmp.error());
  if (changes.rating) (*xmp)[kRatingKey] = ratingText(*changes.rating);
  if (changes.ownRating) (*xmp)[kOwnRatingKey] = ratingText(*changes.ownRating);
  if (changes.score) (*xmp)[kScoreKey] = fourDecimals(*changes.score);
  std::string text;
  if (Exiv2::XmpParser::encode(
          text, *xmp, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) !=
      0) {
    return fail("cannot write the XMP packet");
  }
  return std::string(kXmlDeclaration) + text;
}

}  // namespace

Result<SidecarRating> readSidecarRating(std::string_view packet) {
  return withExiv2("XMP: ", [packet]() -> Result<SidecarRating> {
    auto xmp = decode(packet);
    if (!xmp) return std::unexpected(xmp.error());
    return SidecarRating{numberAt(*xmp, kRatingKey), numberAt(*xmp, kOwnRatingKey),
                         numberAt(*xmp, kScoreKey)};
  });
}

Result<std::string> writeSidecarRating(std::string_view packet, const SidecarRating& changes) {
  return withExiv2("XMP: ", [&]() { return encode(packet, changes); });
}

double scoreAsWritten(double score) {
  std::string text = fourDecimals(score);
  double value = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace photo_scorer
