/*
 * Pins down both directions of the score protocol: the request body that the builder writes, and
 * what parseScoreReply returns or refuses. Requests are compared as whole strings, so the order of
 * the keys and the absence of spaces count too. Refused replies are checked by a part of their
 * message only.
 */
#include "client/score_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace photo_scorer {

namespace {

TEST(ScoreRequestBuilder, WritesPhotosAndCacheProbes) {
  ScoreRequestBuilder builder;
  // Three bytes fill one base64 group without padding: FF D8 FF becomes /9j/.
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF};
  builder.addPhoto("/a \"b\".jpg", -5, jpeg);
  // This time is above 2^53 and would lose digits if it passed through a double.
  builder.addCacheProbe("/c.jpg", 1700000000123456789);
  EXPECT_EQ(builder.photoCount(), 2u);
  EXPECT_EQ(builder.finish(),
            R"({"photos":[{"id":"/a \"b\".jpg","file_mtime":-5,"jpeg_b64":"/9j/"},)"
            R"({"id":"/c.jpg","file_mtime":1700000000123456789,"jpeg_b64":"-"}]})");
}

TEST(ScoreRequestBuilder, RequestWithoutPhotosHasAnEmptyList) {
  EXPECT_EQ(ScoreRequestBuilder().finish(), R"({"photos":[]})");
}

TEST(ParseScoreReply, ReadsResultsInOrderWithExactFloats) {
  auto scores = parseScoreReply(R"({"results":[{"id":"/a.jpg","score":5.3125,"cached":true},)"
                                R"({"id":"/b\u003c.jpg","score":0,"cached":false,)"
                                R"("error":"invalid JPEG \u003c1\u003e"},)"
                                R"({"id":"/c.jpg","score":4.3999996,"cached":false}]})"
                                "\n",
                                3);
  ASSERT_TRUE(scores) << scores.error().message();
  ASSERT_EQ(scores->size(), 3u);
  EXPECT_EQ((*scores)[0].id, "/a.jpg");
  EXPECT_EQ((*scores)[0].score, 5.3125f);
  EXPECT_TRUE((*scores)[0].cached);
  EXPECT_EQ((*scores)[1].id, "/b<.jpg");
  EXPECT_EQ((*scores)[1].score, 0.0f);
  EXPECT_FALSE((*scores)[1].cached);
  // A failed photo's reason when the reply gives one; none for the others.
  EXPECT_EQ((*scores)[1].error, "invalid JPEG <1>");
  EXPECT_EQ((*scores)[0].error, "");
  EXPECT_EQ((*scores)[2].error, "");
  // The float just below 4.4 comes back as itself, not as 4.4.
  EXPECT_EQ((*scores)[2].score, 4.3999996f);
}

TEST(ParseScoreReply, RejectsRepliesThatDoNotFit) {
  struct Case {
    const char* body;
    std::size_t count;
    const char* message;
  };
  // The first two replies are well formed but hold one result too few and one too many. The last
  // expects 0 photos, so the count cannot be what refuses it: the missing results key is.
  const Case cases[] = {
      {R"({"results":[]})", 1, "the reply holds 0 results for 1 photos"},
      {R"({"results":[{"id":"a","score":1,"cached":false}]})", 0, "holds 1 results for 0"},
      {"bad request\n", 1, "unreadable reply"},
      {R"({"results":[{"id":"a","score":"7","cached":false}]})", 1, "unreadable reply"},
      {R"({"results":[{"id":"a","cached":false}]})", 1, "unreadable reply"},
      {R"({"results":[{"id":"a","score":0,"cached":false,"error":7}]})", 1, "unreadable reply"},
      {R"({"other":[]})", 0, "unreadable reply"},
  };
  for (const Case& c : cases) {
    auto scores = parseScoreReply(c.body, c.count);
    ASSERT_FALSE(scores) << c.body;
    EXPECT_THAT(scores.error().message(), testing::HasSubstr(c.message)) << c.body;
  }
}

}  // namespace

}  // namespace photo_scorer
