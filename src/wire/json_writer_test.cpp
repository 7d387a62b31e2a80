/*
 * Checks the exact text that ScoreReplyEncoder hands to its sink. Most tests go through
 * encodeScoreResponse, which joins the pieces, so they compare whole bodies and do not see where a
 * piece ends. The escaping of ids runs as a table of cases, and the last test installs a sink of
 * its own to record the size of each piece.
 */
#include <gtest/gtest.h>

#include "support/test_param_name.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// The whole body the encoder writes for `response`.
std::string encodeScoreResponse(const ScoreResponse& response, FailureReasons reasons) {
  std::string body;
  ScoreReplyEncoder encoder(reasons, [&body](std::string_view bytes) { body += bytes; });
  for (const ScoreResult& result : response.Results) encoder.add(result);
  encoder.finish();
  return body;
}

TEST(EncodeScoreResponse, EmptyListIsAnEmptyArray) {
  EXPECT_EQ(encodeScoreResponse(ScoreResponse{}, FailureReasons::kLeftOut), "{\"results\":[]}\n");
}

TEST(EncodeScoreResponse, WritesCompactResultsInOrder) {
  ScoreResponse response;
  // These scores are exact in binary (5.3125 is 85/16), so the expected digits depend on no
  // rounding. A whole number is written without a fraction: 0.0f gives 0.
  response.Results = {{"a", 7.5f, false}, {"b", 0.0f, false}, {"c", 5.3125f, true}};
  EXPECT_EQ(encodeScoreResponse(response, FailureReasons::kLeftOut),
            "{\"results\":[{\"id\":\"a\",\"score\":7.5,\"cached\":false},"
            "{\"id\":\"b\",\"score\":0,\"cached\":false},"
            "{\"id\":\"c\",\"score\":5.3125,\"cached\":true}]}\n");
}

// A failed photo's reason follows "cached" only when asked for, escaped as the id is;
// a result without one never gets the field.
TEST(EncodeScoreResponse, WritesFailureReasonsOnlyWhenAsked) {
  ScoreResponse response;
  response.Results = {{"good", 7.5f, false, std::nullopt},
                      {"bad", 0.0f, false, "invalid JPEG <\"x\">\n"},
                      {"hit", 6.0f, true, std::nullopt}};
  const std::string good = "{\"id\":\"good\",\"score\":7.5,\"cached\":false}";
  // Left without its closing brace, so that one expectation can end the object here and the other
  // can first add the error member.
  const std::string bad = "{\"id\":\"bad\",\"score\":0,\"cached\":false";
  const std::string hit = "{\"id\":\"hit\",\"score\":6,\"cached\":true}";
  EXPECT_EQ(encodeScoreResponse(response, FailureReasons::kLeftOut),
            "{\"results\":[" + good + "," + bad + "}," + hit + "]}\n");
  EXPECT_EQ(encodeScoreResponse(response, FailureReasons::kWritten),
            "{\"results\":[" + good + "," + bad +
                ",\"error\":\"invalid JPEG \\u003c\\\"x\\\"\\u003e\\n\"}," + hit + "]}\n");
}

struct IdCase {
  std::string id;
  // The text expected between the quotation marks, without the marks themselves.
  std::string written;
};

class IdEscapeTest : public testing::TestWithParam<IdCase> {};

TEST_P(IdEscapeTest, EscapesTheId) {
  ScoreResponse response;
  response.Results = {{GetParam().id, 1.0f, false}};
  EXPECT_EQ(
      encodeScoreResponse(response, FailureReasons::kLeftOut),
      "{\"results\":[{\"id\":\"" + GetParam().written + "\",\"score\":1,\"cached\":false}]}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, IdEscapeTest,
    testing::Values(IdCase{"plain/path.jpg", "plain/path.jpg"}, IdCase{"", ""},
                    IdCase{"q\"b\\", "q\\\"b\\\\"}, IdCase{"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
                    IdCase{std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
                    IdCase{"<a&b>", "\\u003ca\\u0026b\\u003e"},
                    IdCase{"x\u2028y\u2029z", "x\\u2028y\\u2029z"}, IdCase{"\x7f", "\x7f"},
                    IdCase{"caf\u00e9 \u20ac \U0001F600", "caf\u00e9 \u20ac \U0001F600"},
                    // Malformed UTF-8 cannot come from the reader, but must still give valid JSON.
                    IdCase{"a\xff"
                           "b",
                           "a\\ufffdb"},
                    IdCase{"\xe2\x82", "\\ufffd\\ufffd"},
                    IdCase{"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"}),
    [](const testing::TestParamInfo<IdCase>& info) { return readableTestName(info.param.id); });

// An id far longer than a piece is written in pieces, each cut between whole
// characters, and reads as it does when written at once.
TEST(ScoreReplyEncoder, WritesALongIdInPiecesThatJoinToTheWholeText) {
  std::string id;
  while (id.size() < 5 * ScoreReplyEncoder::kReplyBodyPieceBytes) {
    // One round is 16 bytes: characters of one to four bytes, then stray ones. The four
    // continuation bytes in a row cover cuts that fall where no character start is near. The
    // literal is split before the "a" because a hexadecimal escape would otherwise take that
    // letter as a further digit.
    id += "<\u00e9\u2028\U0001F600\xff\x80\x80\x80\x80" "a";
  }
  ScoreResponse response;
  // The reason "x" must not show up, since the encoder below leaves reasons out. The second result
  // checks that writing goes on correctly after the pieces of the long id.
  response.Results = {{id, 2.5f, false, "x"}, {"b", 1.0f, true}};
  std::vector<std::size_t> pieces;
  std::string body;
  ScoreReplyEncoder encoder(FailureReasons::kLeftOut, [&](std::string_view bytes) {
    pieces.push_back(bytes.size());
    body += bytes;
  });
  for (const ScoreResult& result : response.Results) encoder.add(result);
  encoder.finish();
  std::string expected = "{\"results\":[{\"id\":";
  appendJsonString(expected, id, JsonEscaping::kHtmlSafe);
  expected += ",\"score\":2.5,\"cached\":false},{\"id\":\"b\",\"score\":1,\"cached\":true}]}\n";
  EXPECT_EQ(body, expected);
  // The raw id alone fills five pieces, and escaping lengthens it.
  EXPECT_GT(pieces.size(), 5u);
  // A byte grows to at most six when escaped, so less than one piece already held plus one escaped
  // part comes to about seven pieces; the eighth leaves room for field names and for cuts that
  // move on a few bytes.
  for (std::size_t size : pieces) EXPECT_LE(size, 8 * ScoreReplyEncoder::kReplyBodyPieceBytes);
}

}  // namespace

}  // namespace photo_scorer
