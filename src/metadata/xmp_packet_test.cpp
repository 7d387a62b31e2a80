/*
 * Checks reading and writing of the rating values in an XMP packet held in memory, with no files
 * involved. Most tests write a packet, then look for attributes in the text or read it back.
 * Packets from a catalogue are built by one helper that varies only the rating attributes, so the
 * same surrounding content can be looked for after each write. The central rule is that a write
 * touches only the values it is given and refuses text it cannot read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "metadata/metadata.h"

namespace photo_scorer {
namespace {

// A sidecar a catalogue wrote: its own namespace with a structured history, keywords,
// and optionally a rating (with or without the one this program wrote).
std::string catalogueSidecar(const std::string& ratingAttributes) {
  // The attributes are inserted into the rdf:Description start tag. The photoscorer namespace is
  // declared even when no attribute uses it, because a prefix without a declaration would make the
  // packet unreadable.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
    xmlns:photoscorer="urn:photo-scorer:xmp:1.0/"
    darktable:xmp_version="5"
    )" + ratingAttributes +
         R"(>
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:operation="exposure" darktable:enabled="1"/>
     <rdf:li darktable:operation="sharpen" darktable:enabled="0"/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>harbour</rdf:li>
     <rdf:li>night</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SidecarRatingPacket, NewSidecarGetsRatingScoreAndOwnRating) {
  // The three values are the rating, this program's own rating and the score, in that order. An
  // empty packet means that there is no sidecar content yet.
  auto text = writeSidecarRating("", {5, 5, 7.25});
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_TRUE(text->starts_with("<?xml")) << *text;
  EXPECT_TRUE(contains(*text, R"(xmp:Rating="5")")) << *text;
  EXPECT_TRUE(contains(*text, R"(photoscorer:Rating="5")")) << *text;
  EXPECT_TRUE(contains(*text, R"(photoscorer:Score="7.2500")")) << *text;

  // The text written reads back the same, and writing the same values again changes
  // nothing.
  auto read = readSidecarRating(*text);
  ASSERT_TRUE(read) << read.error().message();
  // Exact comparison is sound here: 7.25 has a finite binary form and loses nothing in "7.2500".
  EXPECT_EQ(read->rating, 5.0);
  EXPECT_EQ(read->ownRating, 5.0);
  EXPECT_EQ(read->score, 7.25);
  auto again = writeSidecarRating(*text, {5, 5, 7.25});
  ASSERT_TRUE(again) << again.error().message();
  // Equal text, byte for byte, is what lets a caller find out by comparison that nothing changed.
  EXPECT_EQ(*again, *text);
}

// A rating of 0 or -1 comes back as that number, and only a missing attribute gives an empty
// value. The caller can therefore tell unrated, rejected and absent apart.
TEST(SidecarRatingPacket, ReadsWhatIsThereAndNaNForWhatIsNotANumber) {
  struct Case {
    const char* name;
    std::string attributes;
    std::optional<double> rating;
    std::optional<double> ownRating;
  };
  const Case cases[] = {
      {"no rating", "", std::nullopt, std::nullopt},
      {"unrated", R"(xmp:Rating="0")", 0.0, std::nullopt},
      {"rejected", R"(xmp:Rating="-1")", -1.0, std::nullopt},
      {"with this program's", R"(xmp:Rating="4" photoscorer:Rating="3")", 4.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = readSidecarRating(catalogueSidecar(c.attributes));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->rating, c.rating);
    EXPECT_EQ(read->ownRating, c.ownRating);
    EXPECT_FALSE(read->score);
  }
  // "good" gets its own check because NaN is not equal to itself, so EXPECT_EQ in the table above
  // could not match it. The unreadable value does not stop the other rating from being read.
  auto odd = readSidecarRating(catalogueSidecar(R"(xmp:Rating="good" photoscorer:Rating="4")"));
  ASSERT_TRUE(odd) << odd.error().message();
  ASSERT_TRUE(odd->rating);
  EXPECT_TRUE(std::isnan(*odd->rating));
  EXPECT_EQ(odd->ownRating, 4.0);
  // An empty packet is no error: it reads as one without a rating.
  EXPECT_FALSE(readSidecarRating("")->rating);
}

// An empty value in `changes` means "leave as it is", not "remove". Each case sets the score, so a
// packet is rewritten even where the ratings must stay, and `after` lists the rating attributes
// expected in the result.
TEST(SidecarRatingPacket, WritesOnlyWhatChangesAndKeepsEverythingTheCatalogueWrote) {
  struct Case {
    const char* name;
    std::string attributes;
    SidecarRating changes;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"stars written",
       R"(xmp:Rating="0")",
       {2, 2, 4.5},
       {R"(xmp:Rating="2")", R"(photoscorer:Rating="2")"}},
      {"a rating from the photo", "", {5, std::nullopt, 4.5}, {R"(xmp:Rating="5")"}},
      {"rejected, kept",
       R"(xmp:Rating="-1")",
       {std::nullopt, std::nullopt, 4.5},
       {R"(xmp:Rating="-1")"}},
      // Had this program's own rating become 4 too, the user's rating would pass for
      // this program's next time.
      {"set by hand, kept",
       R"(xmp:Rating="4" photoscorer:Rating="3")",
       {std::nullopt, std::nullopt, 4.5},
       {R"(xmp:Rating="4")", R"(photoscorer:Rating="3")"}},
      {"not a number, kept",
       R"(xmp:Rating="good")",
       {std::nullopt, std::nullopt, 4.5},
       {R"(xmp:Rating="good")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = writeSidecarRating(catalogueSidecar(c.attributes), c.changes);
    ASSERT_TRUE(text) << text.error().message();
    for (const std::string& part : c.after) EXPECT_TRUE(contains(*text, part)) << *text;
    EXPECT_TRUE(contains(*text, R"(photoscorer:Score="4.5000")")) << *text;
    // Everything the catalogue wrote is still there.
    EXPECT_TRUE(contains(*text, R"(darktable:xmp_version="5")")) << *text;
    EXPECT_TRUE(contains(*text, R"(darktable:operation="exposure")")) << *text;
    EXPECT_TRUE(contains(*text, R"(darktable:operation="sharpen")")) << *text;
    EXPECT_TRUE(contains(*text, "<rdf:li>harbour</rdf:li>")) << *text;
    EXPECT_TRUE(contains(*text, "<rdf:li>night</rdf:li>")) << *text;
  }
}

// scoreAsWritten must round as the writer does: 6.123456 is stored as "6.1235" and reads back as
// 6.1235. If the two differed, comparing a new score with a stored one would report a change each
// time.
TEST(SidecarRatingPacket, ScoreAsWrittenIsTheScoreReadBack) {
  for (double score : {7.25, 6.123456, 8.99995, 1.0}) {
    auto text = writeSidecarRating("", {std::nullopt, std::nullopt, score});
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(readSidecarRating(*text)->score, scoreAsWritten(score)) << *text;
  }
}

// None of these texts holds the RDF namespace URI, so they are refused before the parser sees
// them. The second is well-formed XML, which the parser alone would take for an empty packet.
TEST(SidecarRatingPacket, TextThatIsNotXmpIsAnErrorNotReplaced) {
  for (const std::string& text :
       {std::string("not xml at all"), std::string("<?xml version=\"1.0\"?><notes>mine</notes>"),
        std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"),
        std::string("\xff\xd8\xff\xe0 a JPEG", 11)}) {
    auto read = readSidecarRating(text);
    EXPECT_FALSE(read) << "'" << text << "' was read";
    // Writing must fail as well: a success would give the caller a new packet to put in place of
    // someone else's file.
    auto updated = writeSidecarRating(text, {3, 3, 5.0});
    ASSERT_FALSE(updated) << "'" << text << "' became " << *updated;
    EXPECT_FALSE(updated.error().message().empty());
  }
}

}  // namespace
}  // namespace photo_scorer
