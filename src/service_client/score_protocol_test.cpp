/*
 * Checks both directions of the score protocol without a service: request bodies are compared with
 * the exact JSON expected, and replies are parsed from literal text. Photos come from in-memory
 * readers that give short reads, so the builder has to join them into pieces before encoding. The
 * size predictions are held against the bodies then built.
 */
#include "service_client/score_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

// Gives `bytes` at most `step` at a time, as a file read in pieces does.
PhotoPieceReader readerOf(std::vector<std::uint8_t> bytes, std::size_t step = 5) {
  // Kept behind a shared pointer because the lambda's call operator is const and so could not
  // advance a plain captured position; copies of the reader share it.
  auto at = std::make_shared<std::size_t>(0);
  return
      [bytes = std::move(bytes), step, at](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        // Once all bytes are given the last term is 0, so the reader returns 0, which the builder
        // takes as the end.
        std::size_t n = std::min({step, buffer.size(), bytes.size() - *at});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*at), n, buffer.begin());
        *at += n;
        return n;
      };
}

TEST(ScoreRequestBuilder, WritesPhotosAndCacheProbes) {
  ScoreRequestBuilder builder;
  // Three bytes make exactly four base64 characters, so no padding appears.
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF};
  ASSERT_TRUE(builder.addPhoto("/a \"b\".jpg", -5, readerOf(jpeg)));
  builder.addCacheProbe("/c.jpg", 1700000000123456789);
  EXPECT_EQ(builder.photoCount(), 2u);
  EXPECT_EQ(builder.finish(),
            R"({"photos":[{"id":"/a \"b\".jpg","file_mtime":-5,"jpeg_b64":"/9j/"},)"
            R"({"id":"/c.jpg","file_mtime":1700000000123456789,"jpeg_b64":"-"}]})");
}

TEST(ScoreRequestBuilder, PhotoReadInPiecesIsEncodedWholeAndSizesAreExact) {
  // Past one piece of the builder (768 KiB) and not a multiple of 3, read in short
  // pieces that do not line up with it.
  std::vector<std::uint8_t> photo(3 * 256 * 1024 * 2 + 7);
  // Varied bytes, so that a piece lost, repeated or out of order would change the base64.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<std::uint8_t>(i * 31 + 7);
  std::string whole;
  appendBase64(whole, photo);

  ScoreRequestBuilder builder;
  std::uint64_t predicted = builder.sizeWithPhoto("/p.jpg", 7, photo.size());
  // The builder's 786,432-byte piece takes seven reads of 100,000 and one cut to 86,432. After two
  // full pieces 7 bytes remain, which become 12 characters, padding included.
  ASSERT_TRUE(builder.addPhoto("/p.jpg", 7, readerOf(photo, 100'000)));
  std::uint64_t withProbe = builder.sizeWithCacheProbe("/q\n.jpg", 8);
  builder.addCacheProbe("/q\n.jpg", 8);
  // Two bytes count as (2 + 2) / 3 * 4 = 4 characters, the "AQI=" below.
  std::uint64_t withSecond = builder.sizeWithPhoto("/r.jpg", 9, 2);
  ASSERT_TRUE(builder.addPhoto("/r.jpg", 9, readerOf(std::vector<std::uint8_t>{1, 2})));
  std::string body = builder.finish();
  EXPECT_EQ(body.size(), withSecond);
  EXPECT_EQ(body, R"({"photos":[{"id":"/p.jpg","file_mtime":7,"jpeg_b64":")" + whole +
                      R"("},{"id":"/q\n.jpg","file_mtime":8,"jpeg_b64":"-"},)"
                      R"({"id":"/r.jpg","file_mtime":9,"jpeg_b64":"AQI="}]})");
  // The comma's index is the length of the body up to the end of the first photo; the 2 stands for
  // the closing "]}" that a body finished there would have.
  EXPECT_EQ(predicted, body.find(R"(,{"id":"/q)") + 2);
  EXPECT_EQ(withProbe, body.find(R"(,{"id":"/r)") + 2);
}

TEST(ScoreRequestBuilder, PhotoThatFailsToReadLeavesTheBodyAsItWas) {
  ScoreRequestBuilder builder;
  builder.addCacheProbe("/a.jpg", 1);
  std::vector<std::uint8_t> photo(2'000'000, 0xAB);
  std::size_t given = 0;
  Status added =
      builder.addPhoto("/b.jpg", 2, [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        // The first two reads fill a piece of 786,432 bytes each, bringing the total to 1,572,864,
        // so the third fails when two pieces are already encoded in the body and have to be taken
        // out again.
        if (given >= 1'000'000) return fail("cannot read: Input/output error");
        given += buffer.size();
        return buffer.size();
      });
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "cannot read: Input/output error");
  // The count has to go back too, as it decides whether a comma precedes the next photo.
  EXPECT_EQ(builder.photoCount(), 1u);
  EXPECT_EQ(builder.finish(), R"({"photos":[{"id":"/a.jpg","file_mtime":1,"jpeg_b64":"-"}]})");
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
  // 5.3125 is 85/16, which a float holds exactly, so plain equality is right.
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

// Covers a wrong number of results, text that is not JSON, and fields missing or of the wrong
// type. An "error" that is absent is accepted, but one that is not a string fails the reply. The
// case without "results" expects 0 photos, so the count alone could not reject it.
TEST(ParseScoreReply, RejectsRepliesThatDoNotFit) {
  struct Case {
    const char* body;
    std::size_t count;
    const char* message;
  };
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
    // Only a part is matched, since the parser's own wording follows the "unreadable reply"
    // prefix.
    EXPECT_THAT(scores.error().message(), testing::HasSubstr(c.message)) << c.body;
  }
}

}  // namespace

}  // namespace photo_scorer
