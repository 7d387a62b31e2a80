/*
 * Checks which embedded rating wins by building small JPEG files byte by byte and reading them
 * back through Exiv2. xmpSegment and exifSegment each wrap their data with app1, and photoWith
 * splices the result into a fixture photo. The test writes each photo to one temporary path, reads
 * its rating and then compares the file with what was written; a file that is no photo comes last
 * and must give an error.
 */
#include "metadata/embedded_rating.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "platform/platform.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {
namespace {

namespace fs = std::filesystem;

// An APP1 segment holding `payload`.
std::string app1(const std::string& payload) {
  // The length field counts its own two bytes but not the marker, high byte first: the 32 bytes of
  // exifSegment give 34, stored as 0x00 0x22.
  std::size_t length = payload.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + payload;
}

// XMP as cameras and programs put it into a JPEG, with `rating` as xmp:Rating.
std::string xmpSegment(const std::string& rating) {
  // The explicit 29 keeps the identifier's closing zero byte, which a plain string conversion
  // would drop; without it a reader would not recognise the segment as XMP.
  return app1(std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
              R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
              R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
              R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )"
              R"(xmp:Rating=")" +
              rating + R"("/></rdf:RDF></x:xmpmeta>)");
}

// EXIF with one tag in its first directory: Rating (0x4746), a SHORT.
std::string exifSegment(std::uint8_t rating) {
  // The 26 bytes are an 8-byte header, a 2-byte entry count, one 12-byte entry and a 4-byte offset
  // of zero. The rating sits in the first byte of the entry's 4-byte value field, as little-endian
  // order wants.
  const char tiff[] = {'I',
                       'I',
                       0x2A,
                       0,
                       8,
                       0,
                       0,
                       0,  // little-endian, directory at 8
                       1,
                       0,  // one entry
                       0x46,
                       0x47,
                       3,
                       0,
                       1,
                       0,
                       0,
                       0,  // Rating, SHORT, one value
                       static_cast<char>(rating),
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0};  // no next directory
  return app1(std::string("Exif\0\0", 6) + std::string(tiff, sizeof tiff));
}

// The photo fixture with `segments` after its start of image.
std::string photoWith(const std::string& segments) {
  std::vector<std::uint8_t> bytes = readFixture("client_photos", "album/one.jpg");
  std::string jpeg(bytes.begin(), bytes.end());
  // The first two bytes are the start-of-image marker, which has to stay in front of the segments.
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

TEST(ReadEmbeddedRating, XmpFirstThenExifAndNothingElse) {
  struct Case {
    const char* name;
    std::string segments;
    std::optional<double> rating;
  };
  const Case cases[] = {
      {"XMP", xmpSegment("5"), 5},
      {"XMP reject", xmpSegment("-1"), -1},
      {"EXIF", exifSegment(4), 4},
      {"both: XMP wins", exifSegment(5) + xmpSegment("3"), 3},
      {"XMP not a number, EXIF", exifSegment(2) + xmpSegment("many"), 2},
      {"neither", "", std::nullopt},
  };
  fs::path path =
      fs::temp_directory_path() / ("embedded_rating_test_" + std::to_string(::getpid()) + ".jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string photo = photoWith(c.segments);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the read below.
    std::ofstream(path, std::ios::binary) << photo;
    auto rating = readEmbeddedRating(path.string());
    ASSERT_TRUE(rating) << rating.error().message();
    EXPECT_EQ(*rating, c.rating);
    EXPECT_EQ(readFile(path.string()).value_or(""), photo);
  }
  std::ofstream(path, std::ios::binary) << "not a photo at all";
  auto unreadable = readEmbeddedRating(path.string());
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().message().starts_with("cannot read the photo's own rating: "))
      << unreadable.error().message();
  fs::remove(path);
}

}  // namespace
}  // namespace photo_scorer
