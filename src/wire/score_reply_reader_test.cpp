/*
 * Feeds reply bodies to readScoreReply and checks the fields it returns or the message it fails
 * with. Handwritten bodies pin down the accepted form and the refusals. A last test sends results
 * through ScoreReplyEncoder first, so that the two ends are checked against each other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

// Floats are compared for exact equality, since a reader that rounds even by one step is wrong
// here.
TEST(ReadScoreReply, ReadsResultsInOrderWithExactFloats) {
  auto scores = readScoreReply(R"({"results":[{"id":"/a.jpg","score":5.3125,"cached":true},)"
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

// The cases cover a count that is too low or too high, text that is not JSON, a score that is a
// string or missing, an error field that is not a string, and a missing results list.
TEST(ReadScoreReply, RejectsRepliesThatDoNotFit) {
  struct Case {
    const char* body;
    std::size_t count;
    const char* message;
  };
  // The last case expects 0 results, so a missing list must fail by itself and not pass for an
  // empty one.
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
    auto scores = readScoreReply(c.body, c.count);
    ASSERT_FALSE(scores) << c.body;
    // Only a part of the message is compared, because the rest may be the parser's own wording.
    EXPECT_THAT(scores.error().message(), testing::HasSubstr(c.message)) << c.body;
  }
}

// Both ends of a "/score" reply: what the service's encoder writes, the client reads
// back as it was meant, with the reasons only when they were written.
TEST(ReadScoreReply, ReadsWhatTheEncoderWrites) {
  // The second id mixes quotation marks, HTML characters, U+2028 and a two-byte character, and its
  // reason ends in a line feed, so escaping and decoding must undo each other.
  const ScoreResult results[] = {
      {"/a.jpg", 5.3125f, true, std::nullopt},
      {"/b <\"x\"> & \u2028\u00e9.jpg", 0.0f, false, "invalid JPEG \"x\"\n"},
      {"/c.jpg", 4.3999996f, false, std::nullopt},
      {"/d.jpg", 1e-7f, false, std::nullopt},
  };
  for (FailureReasons reasons : {FailureReasons::kWritten, FailureReasons::kLeftOut}) {
    std::string body;
    // The sink gets the body in pieces, which are joined here before reading.
    ScoreReplyEncoder encoder(reasons, [&body](std::string_view bytes) { body += bytes; });
    for (const ScoreResult& result : results) encoder.add(result);
    encoder.finish();
    auto scores = readScoreReply(body, std::size(results));
    ASSERT_TRUE(scores) << body << scores.error().message();
    // Indexing is in range because a successful read holds exactly as many results as were asked
    // for.
    for (std::size_t i = 0; i < std::size(results); ++i) {
      EXPECT_EQ((*scores)[i].id, results[i].ID) << body;
      EXPECT_EQ((*scores)[i].score, results[i].Score) << body;
      EXPECT_EQ((*scores)[i].cached, results[i].Cached) << body;
      // With reasons left out, even the failed photo must come back with an empty error.
      const bool written = reasons == FailureReasons::kWritten && results[i].FailureReason;
      EXPECT_EQ((*scores)[i].error, written ? *results[i].FailureReason : "") << body;
    }
  }
}

}  // namespace

}  // namespace photo_scorer
