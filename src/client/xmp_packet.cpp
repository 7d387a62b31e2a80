#include "client/xmp_packet.h"

#include <exiv2/error.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <charconv>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

namespace photo_scorer {
namespace {

// An identifier only, never fetched; a URN claims no one's web domain.
constexpr const char* kNamespaceUri = "urn:photo-scorer:xmp:1.0/";
constexpr const char* kNamespacePrefix = "photoscorer";
// Every XMP packet declares it.
constexpr std::string_view kRdfNamespaceUri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kRatingKey = "Xmp.xmp.Rating";
constexpr const char* kOwnRatingKey = "Xmp.photoscorer.Rating";
constexpr const char* kScoreKey = "Xmp.photoscorer.Score";
// What Exiv2 itself puts before the packet of a sidecar file.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

void prepareExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Exiv2 would print its warnings on standard error; failures come back as errors.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs(kNamespaceUri, kNamespacePrefix);
  });
}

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

bool hasHandRating(const Exiv2::XmpData& xmp) {
  std::optional<double> rating = numberAt(xmp, kRatingKey);
  if (!rating || *rating == 0) return false;
  return numberAt(xmp, kOwnRatingKey) != rating;
}

std::string fourDecimals(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

Result<UpdatedPacket> update(std::string_view packet, const RatingToWrite& rating) {
  Exiv2::XmpData xmp;
  // Exiv2 reads any XML without RDF as an empty packet; such a file is someone
  // else's and must not be replaced.
  if (!packet.empty() && (packet.find(kRdfNamespaceUri) == std::string_view::npos ||
                          Exiv2::XmpParser::decode(xmp, std::string(packet)) != 0)) {
    return fail("not a readable XMP packet");
  }
  UpdatedPacket updated;
  if (hasHandRating(xmp) && !rating.overwriteHandRating) {
    updated.change = RatingChange::kKeptHandRating;
  } else {
    xmp[kRatingKey] = std::to_string(rating.stars);
    xmp[kOwnRatingKey] = std::to_string(rating.stars);
  }
  xmp[kScoreKey] = fourDecimals(rating.score);

  std::string text;
  if (Exiv2::XmpParser::encode(text, xmp,
                               Exiv2::XmpParser::omitPacketWrapper |
                                   Exiv2::XmpParser::useCompactFormat) != 0) {
    return fail("cannot write the XMP packet");
  }
  updated.text = std::string(kXmlDeclaration) + text;
  return updated;
}

}  // namespace

Result<UpdatedPacket> updateRatingPacket(std::string_view packet, const RatingToWrite& rating) {
  // Exiv2 reports with exceptions; they stop here.
  try {
    prepareExiv2();
    return update(packet, rating);
  } catch (const std::exception& e) {
    return fail(std::string("XMP: ") + e.what());
  }
}

}  // namespace photo_scorer
