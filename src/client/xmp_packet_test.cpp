/*
 * Runs updateRatingPacket on three kinds of text: an empty one, a catalogue's sidecar with varying
 * rating attributes, and texts that are not XMP. The call takes the old text with a score, a
 * rating and an overwrite flag, and gives back the new text with a RatingChange, or an error. The
 * cases pin one rule: xmp:Rating is replaced when it is absent, 0, the same number as
 * photoscorer:Rating, or when overwriting is asked, and is otherwise kept as set by hand. Checks
 * search for literal attributes, so they also fix the double quotes and the four decimals of the
 * score.
 */
#include "client/xmp_packet.h"

#include <gtest/gtest.h>

#include <string>

namespace photo_scorer {
namespace {

// A sidecar a catalogue wrote: its own namespace with a structured history, keywords,
// and optionally a rating (with or without the one this program wrote).
std::string catalogueSidecar(const std::string& ratingAttributes) {
  // ratingAttributes lands inside the start tag of rdf:Description, so it must be empty or
  // well-formed attributes. The photoscorer prefix is declared in every case, which lets a case
  // add photoscorer:Rating without declaring it.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
    xmlns:photoscorer="urn:photo-scorer:xmp:1.0/"
    darktable:xmp_version="5"
    )" + ratingAttributes + R"(>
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

TEST(UpdateRatingPacket, NewSidecarGetsRatingScoreAndOwnRating) {
  // The values are score, rating and overwrite, in that order: 7.25 must come out as "7.2500" and
  // 5 as both ratings.
  auto updated = updateRatingPacket("", {7.25, 5, false});
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(updated->change, RatingChange::kWritten);
  EXPECT_TRUE(updated->text.starts_with("<?xml")) << updated->text;
  EXPECT_TRUE(contains(updated->text, R"(xmp:Rating="5")")) << updated->text;
  EXPECT_TRUE(contains(updated->text, R"(photoscorer:Rating="5")")) << updated->text;
  EXPECT_TRUE(contains(updated->text, R"(photoscorer:Score="7.2500")")) << updated->text;

  // The text written reads back the same.
  auto again = updateRatingPacket(updated->text, {7.25, 5, false});
  ASSERT_TRUE(again) << again.error().message();
  // Both ratings are now 5, so the second call takes the rating for this program's own and writes
  // it again instead of keeping it as set by hand.
  EXPECT_EQ(again->change, RatingChange::kWritten);
  // Byte equality shows that a repeated update adds no second attribute and does not let the file
  // grow.
  EXPECT_EQ(again->text, updated->text);
}

TEST(UpdateRatingPacket, WhoseRatingDecidesWhetherItIsReplaced) {
  struct Case {
    const char* name;
    std::string attributes;
    bool overwrite;
    RatingChange change;
    const char* ratingAfter;
  };
  const Case cases[] = {
      {"no rating", "", false, RatingChange::kWritten, R"(xmp:Rating="2")"},
      {"unrated (0)", R"(xmp:Rating="0")", false, RatingChange::kWritten, R"(xmp:Rating="2")"},
      {"set by hand", R"(xmp:Rating="4")", false, RatingChange::kKeptHandRating,
       R"(xmp:Rating="4")"},
      {"rejected by hand", R"(xmp:Rating="-1")", false, RatingChange::kKeptHandRating,
       R"(xmp:Rating="-1")"},
      {"changed by hand after this program rated it",
       R"(xmp:Rating="4" photoscorer:Rating="3")", false, RatingChange::kKeptHandRating,
       R"(xmp:Rating="4")"},
      {"not a number", R"(xmp:Rating="good" photoscorer:Rating="good")", false,
       RatingChange::kKeptHandRating, R"(xmp:Rating="good")"},
      {"this program's own earlier rating", R"(xmp:Rating="3" photoscorer:Rating="3")", false,
       RatingChange::kWritten, R"(xmp:Rating="2")"},
      {"set by hand, overwrite asked", R"(xmp:Rating="4")", true, RatingChange::kWritten,
       R"(xmp:Rating="2")"},
  };
  for (const Case& c : cases) {
    // Names the case in each failure, since all cases share the same assertions.
    SCOPED_TRACE(c.name);
    // No case starts with a rating of 2, so finding xmp:Rating="2" afterwards proves that this
    // call wrote it.
    auto updated = updateRatingPacket(catalogueSidecar(c.attributes), {4.5, 2, c.overwrite});
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(updated->change, c.change);
    EXPECT_TRUE(contains(updated->text, c.ratingAfter)) << updated->text;
    // The score is expected in every case: keeping a hand rating holds back the rating, not the
    // score.
    EXPECT_TRUE(contains(updated->text, R"(photoscorer:Score="4.5000")")) << updated->text;
    // Everything the catalogue wrote is still there.
    EXPECT_TRUE(contains(updated->text, R"(darktable:xmp_version="5")")) << updated->text;
    EXPECT_TRUE(contains(updated->text, R"(darktable:operation="exposure")")) << updated->text;
    EXPECT_TRUE(contains(updated->text, R"(darktable:operation="sharpen")")) << updated->text;
    EXPECT_TRUE(contains(updated->text, "<rdf:li>harbour</rdf:li>")) << updated->text;
    EXPECT_TRUE(contains(updated->text, "<rdf:li>night</rdf:li>")) << updated->text;
  }
}

TEST(UpdateRatingPacket, KeepingAHandRatingLeavesThisProgramsOwnRatingAlone) {
  // The new rating 4 equals the one set by hand, yet the answer is still kKeptHandRating, because
  // the own rating stored beside it is 3.
  auto updated = updateRatingPacket(catalogueSidecar(R"(xmp:Rating="4" photoscorer:Rating="3")"),
                                    {6.5, 4, false});
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(updated->change, RatingChange::kKeptHandRating);
  // Had it become 4 too, the user's rating would pass for this program's next time.
  EXPECT_TRUE(contains(updated->text, R"(photoscorer:Rating="3")")) << updated->text;
}

TEST(UpdateRatingPacket, TextThatIsNotXmpIsAnErrorNotReplaced) {
  // Plain text, XML with another root, an xmpmeta element left open, and binary bytes. The last
  // has its length given: 4 escaped bytes and 7 characters make 11.
  for (const std::string& text : {std::string("not xml at all"),
                                 std::string("<?xml version=\"1.0\"?><notes>mine</notes>"),
                                 std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"),
                                 std::string("\xff\xd8\xff\xe0 a JPEG", 11)}) {
    // Overwrite is true here, so permission to replace a rating is shown not to extend to
    // replacing a foreign file.
    auto updated = updateRatingPacket(text, {5.0, 3, true});
    // The streamed part is evaluated only when the assertion fails, which is when updated holds a
    // text to read.
    ASSERT_FALSE(updated) << "'" << text << "' became " << updated->text;
    EXPECT_FALSE(updated.error().message().empty());
  }
}

}  // namespace
}  // namespace photo_scorer
