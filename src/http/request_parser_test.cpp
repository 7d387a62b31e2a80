#include "http/request_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

namespace http = boost::beast::http;

namespace {

constexpr std::size_t kPadding = 64;

// Feeds `raw` to the parser as a connection would, header and body alike; the
// refusal the parser owes for it, if any.
std::optional<Refusal> refusalFor(RequestParser& parser, std::string_view raw) {
  parser.eager(true);
  while (!raw.empty() && !parser.is_done()) {
    boost::beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(raw.data(), raw.size()), ec);
    if (ec == http::error::need_more) return std::nullopt;
    if (ec) return parser.refusal(ec);
    raw.remove_prefix(used);
  }
  return std::nullopt;
}

std::optional<Refusal> refusalFor(std::string_view raw,
                                  std::uint64_t budget = kMaxBodyBytesInFlight) {
  BodyBudget bodyBudget(budget);
  RequestParser parser(bodyBudget, kPadding);
  return refusalFor(parser, raw);
}

std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

struct FramingCase {
  const char* name;
  std::string raw;
  std::uint64_t budget;
  unsigned status;  // 0 when the request is taken
  const char* text;
};

class RequestParserFramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(RequestParserFramingTest, RefusesWhatCouldBeReadTwoWays) {
  const FramingCase& c = GetParam();
  std::optional<Refusal> refusal = refusalFor(c.raw, c.budget);
  if (c.status == 0) {
    EXPECT_FALSE(refusal) << refusal->text;
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(static_cast<unsigned>(refusal->status), c.status);
  EXPECT_EQ(refusal->text, c.text);
}

const std::string kPost = "POST /score HTTP/1.1\r\nHost: 127.0.0.1\r\n";
const std::string kChunked = kPost + "Transfer-Encoding: chunked\r\n\r\n";
constexpr std::uint64_t kBudget = kMaxBodyBytesInFlight;
constexpr const char* kBothLengths =
    "400 Bad Request: Transfer-Encoding together with Content-Length";
constexpr const char* kOtherCoding = "501 Not Implemented: Transfer-Encoding other than chunked";
constexpr const char* kFolded = "400 Bad Request: obsolete line folding in a header";
constexpr const char* kTooLarge = "413 Payload Too Large: a request body may hold at most 1 GiB";
constexpr const char* kBusy =
    "503 Service Unavailable: the request bodies being read would pass 2 GiB together";

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestParserFramingTest,
    testing::Values(
        FramingCase{"PlainLength", kPost + "Content-Length: 2\r\n\r\n{}", kBudget, 0, ""},
        FramingCase{"Chunked", kChunked + "2\r\n{}\r\n0\r\n\r\n", kBudget, 0, ""},
        FramingCase{"ChunkedInCapitals", kPost + "Transfer-Encoding: CHUNKED\r\n\r\n0\r\n\r\n",
                    kBudget, 0, ""},
        FramingCase{"SpacesAroundAValue", kPost + "X-Note:  a b \r\n\r\n", kBudget, 0, ""},
        FramingCase{"Gzip", kPost + "Transfer-Encoding: gzip\r\n\r\n", kBudget, 501, kOtherCoding},
        FramingCase{"GzipThenChunked", kPost + "Transfer-Encoding: gzip, chunked\r\n\r\n", kBudget,
                    501, kOtherCoding},
        FramingCase{"ChunkedInTwoLines",
                    kPost + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
                    kBudget, 501, kOtherCoding},
        FramingCase{"GzipLineThenChunkedLine",
                    kPost + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
                    kBudget, 501, kOtherCoding},
        FramingCase{"ChunkedThenLength",
                    kPost + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", kBudget, 400,
                    kBothLengths},
        FramingCase{"LengthThenChunked",
                    kPost + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", kBudget, 400,
                    kBothLengths},
        FramingCase{"GzipThenLength",
                    kPost + "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\n", kBudget, 400,
                    kBothLengths},
        FramingCase{"LengthThenGzip",
                    kPost + "Content-Length: 5\r\nTransfer-Encoding: gzip\r\n\r\n", kBudget, 400,
                    kBothLengths},
        FramingCase{"Http10Chunked", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n",
                    kBudget, 400, "400 Bad Request: Transfer-Encoding in an HTTP/1.0 request"},
        FramingCase{"FoldedLine", kPost + "X-Note: a\r\n b\r\n\r\n", kBudget, 400, kFolded},
        FramingCase{"FoldedWithTab", kPost + "X-Note: a\r\n\tb\r\n\r\n", kBudget, 400, kFolded},
        FramingCase{"FoldedAfterAnEmptyLine", kPost + "X-Note:\r\n b\r\n\r\n", kBudget, 400,
                    kFolded},
        FramingCase{"FoldedFirstField", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n :1\r\n\r\n", kBudget,
                    400, kFolded},
        FramingCase{"NotHttp", "THIS IS NOT HTTP\r\n\r\n", kBudget, 400, "400 Bad Request"},
        FramingCase{"LengthOfTheLimit", kPost + "Content-Length: 1073741824\r\n\r\n", kBudget, 0,
                    ""},
        FramingCase{"LengthOverTheLimit", kPost + "Content-Length: 1073741825\r\n\r\n", kBudget,
                    413, kTooLarge},
        FramingCase{"ChunkOverTheLimit", kChunked + "40000001\r\n", kBudget, 413, kTooLarge},
        FramingCase{"ChunksAddingUpOverTheLimit",
                    kChunked + "2\r\n{}\r\n" + hex(kMaxBodyBytes - 1) + "\r\n", kBudget, 413,
                    kTooLarge},
        FramingCase{"LengthOfTheBudget", kPost + "Content-Length: 1000\r\n\r\n", 1000, 0, ""},
        FramingCase{"LengthOverTheBudget", kPost + "Content-Length: 1001\r\n\r\n", 1000, 503,
                    kBusy},
        FramingCase{"ChunksAddingUpOverTheBudget", kChunked + "2\r\n{}\r\n" + hex(999) + "\r\n",
                    1000, 503, kBusy}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(RequestParserTest, BodyGivesItsBudgetBackWithTheParser) {
  BodyBudget budget(1000);
  const std::string raw = kPost + "Content-Length: 1000\r\n\r\n";
  {
    RequestParser parser(budget, kPadding);
    EXPECT_FALSE(refusalFor(parser, raw + std::string(1000, 'a')));
    RequestParser second(budget, kPadding);
    EXPECT_TRUE(refusalFor(second, raw));
  }
  RequestParser parser(budget, kPadding);
  EXPECT_FALSE(refusalFor(parser, raw));
}

// Hands each of `pieces` to `parser` in turn, as bytes that arrive; the refusal
// owed, if any, and how many pieces were taken before it.
std::pair<std::optional<Refusal>, std::size_t> refusalOnArrival(
    RequestParser& parser, const std::vector<std::string>& pieces) {
  parser.eager(true);
  std::string buffered;
  for (std::size_t taken = 0; taken < pieces.size(); ++taken) {
    buffered += pieces[taken];
    boost::beast::error_code ec;
    buffered.erase(0, parser.put(boost::asio::buffer(buffered), ec));
    if (ec && ec != http::error::need_more) return {parser.refusal(ec), taken};
  }
  return {std::nullopt, pieces.size()};
}

// The budget holds what has arrived, never what was declared: two bodies that
// declare half the budget each and stall hold only their first bytes, so a third
// fits beside them, and a body is refused on the byte that would pass the budget.
TEST(RequestParserTest, BodiesTakeTheBudgetAsTheirBytesArrive) {
  BodyBudget budget(1000);
  const std::string declared = kPost + "Content-Length: 500\r\n\r\n";
  RequestParser first(budget, kPadding);
  RequestParser second(budget, kPadding);
  EXPECT_EQ(refusalOnArrival(first, {declared, std::string(100, 'a')}).second, 2u);
  EXPECT_EQ(refusalOnArrival(second, {declared, std::string(100, 'b')}).second, 2u);
  RequestParser third(budget, kPadding);
  // 800 bytes are free: 800 arrive, and the next one is refused.
  auto [refusal, taken] = refusalOnArrival(
      third, {kPost + "Content-Length: 800\r\n\r\n", std::string(400, 'c'), std::string(400, 'c')});
  EXPECT_FALSE(refusal);
  EXPECT_EQ(taken, 3u);
  EXPECT_TRUE(third.is_done());
  // A declared length that the free room can take is taken; its bytes are
  // refused once they pass it.
  EXPECT_TRUE(budget.hasRoomFor(0));
  EXPECT_FALSE(budget.hasRoomFor(1));
  RequestParser fourth(budget, kPadding);
  auto refused = refusalOnArrival(fourth, {kPost + "Content-Length: 0\r\n\r\n"});
  EXPECT_FALSE(refused.first);
  RequestParser late(budget, kPadding);
  refused = refusalOnArrival(late, {kPost + "Content-Length: 1\r\n\r\n"});
  ASSERT_TRUE(refused.first);
  EXPECT_EQ(refused.first->text, kBusy);
}

struct ArrivalCase {
  const char* name;
  std::string head;  // declares a body the budget has room for
  std::vector<std::string> pieces;
  std::size_t taken;  // pieces taken before the refusal
};

class RequestParserArrivalTest : public testing::TestWithParam<ArrivalCase> {};

// With 900 of the 1000 bytes held by a stalled body, a body that the budget had
// room for when it was declared is refused with 503 once its bytes pass the room
// left; its last piece is the one refused.
TEST_P(RequestParserArrivalTest, RefusesTheBytesThatPassTheBudget) {
  const ArrivalCase& c = GetParam();
  BodyBudget budget(1000);
  RequestParser stalled(budget, kPadding);
  RequestParser parser(budget, kPadding);
  std::vector<std::string> pieces{c.head};
  pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
  // Declared first, while the whole budget is free.
  ASSERT_FALSE(refusalOnArrival(parser, {c.head}).first);
  ASSERT_EQ(
      refusalOnArrival(stalled, {kPost + "Content-Length: 1000\r\n\r\n", std::string(900, 's')})
          .second,
      2u);
  auto [refusal, taken] = refusalOnArrival(parser, c.pieces);
  ASSERT_TRUE(refusal) << taken;
  EXPECT_EQ(static_cast<unsigned>(refusal->status), 503u);
  EXPECT_EQ(refusal->text, kBusy);
  EXPECT_EQ(taken, c.taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestParserArrivalTest,
                         testing::Values(ArrivalCase{"Length",
                                                     kPost + "Content-Length: 500\r\n\r\n",
                                                     {std::string(60, 'a'), std::string(60, 'a')},
                                                     1},
                                         ArrivalCase{"Chunks",
                                                     kChunked,
                                                     {"32\r\n" + std::string(50, 'a') + "\r\n",
                                                      "3c\r\n" + std::string(60, 'a')},
                                                     1}),
                         [](const testing::TestParamInfo<ArrivalCase>& info) {
                           return std::string(info.param.name);
                         });

// A body that nobody reads is dropped as it arrives and holds no budget.
TEST(RequestParserTest, DroppedBodyTakesNoBudget) {
  BodyBudget budget(1000);
  RequestParser dropped(budget, kPadding);
  dropped.keepBody(false);
  EXPECT_EQ(
      refusalOnArrival(dropped, {kPost + "Content-Length: 1000\r\n\r\n", std::string(1000, 'a')})
          .second,
      2u);
  EXPECT_TRUE(dropped.is_done());
  EXPECT_TRUE(budget.hasRoomFor(1000));
}

// A GET whose request line and header block hold exactly `size` bytes, in lines
// of about a kilobyte, as many cookies would make them.
std::string requestWithHeaderOf(std::size_t size) {
  std::string head = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; head.size() + 2000 < size; ++i) {
    head += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'a') + "\r\n";
  }
  const std::string name = "X-Last: ";
  return head + name + std::string(size - head.size() - name.size() - 4, 'b') + "\r\n\r\n";
}

// Hands `raw` to the parser `chunk` bytes at a time, the way a connection reads
// it, until the header is read; the refusal owed, if any.
std::optional<Refusal> headerRefusalFor(std::string_view raw, std::size_t chunk) {
  BodyBudget budget(kBudget);
  RequestParser parser(budget, kPadding);
  std::string buffered;
  while (true) {
    const std::size_t more = std::min(chunk, raw.size());
    buffered.append(raw.substr(0, more));
    raw.remove_prefix(more);
    boost::beast::error_code ec;
    buffered.erase(0, parser.putHeader(boost::asio::buffer(buffered), ec));
    if (ec == http::error::need_more) {
      if (more != 0) continue;
      ADD_FAILURE() << "the header never ended";
      return std::nullopt;
    }
    if (ec) return parser.refusal(ec);
    EXPECT_TRUE(parser.is_header_done());
    return std::nullopt;
  }
}

TEST(RequestParserTest, HeaderLimitCountsEveryByteHoweverTheyArrive) {
  const std::string atTheLimit = requestWithHeaderOf(kMaxHeaderBytes);
  const std::string overTheLimit = requestWithHeaderOf(kMaxHeaderBytes + 1);
  ASSERT_EQ(atTheLimit.size(), kMaxHeaderBytes);
  ASSERT_EQ(overTheLimit.size(), kMaxHeaderBytes + 1);
  // A connection reads 64 KiB at a time; the others show that the way the bytes
  // arrive plays no part.
  for (std::size_t chunk : {std::size_t{64 * 1024}, std::size_t{999}, overTheLimit.size()}) {
    EXPECT_FALSE(headerRefusalFor(atTheLimit, chunk)) << chunk;
    std::optional<Refusal> refusal = headerRefusalFor(overTheLimit, chunk);
    ASSERT_TRUE(refusal) << chunk;
    EXPECT_EQ(refusal->text, "431 Request Header Fields Too Large") << chunk;
  }
}

TEST(RequestParserTest, HeaderThatNeverEndsIsRefusedAtTheLimit) {
  // No empty line ever comes: the limit stops the reading all the same.
  std::string endless = requestWithHeaderOf(kMaxHeaderBytes);
  endless.resize(endless.size() - 2);
  endless += "X-More: " + std::string(100'000, 'c');
  std::optional<Refusal> refusal = headerRefusalFor(endless, 64 * 1024);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(static_cast<unsigned>(refusal->status), 431u);
}

TEST(RequestParserTest, KeepsTheHeadersThatTellWhereARequestComesFrom) {
  BodyBudget budget(kBudget);
  RequestParser parser(budget, kPadding);
  ASSERT_FALSE(refusalFor(parser,
                          "POST / HTTP/1.1\r\nHost: localhost:1\r\nhost: evil.example\r\n"
                          "ORIGIN: null\r\nsec-fetch-site: cross-site\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n"
                          "0\r\nHost: trailer.example\r\nOrigin: http://x\r\n\r\n"));
  ASSERT_TRUE(parser.is_done());
  const OriginHeaders& headers = parser.originHeaders();
  EXPECT_EQ(headers.host, "localhost:1, evil.example");  // trailers play no part
  EXPECT_EQ(headers.origin, "null");
  EXPECT_EQ(headers.secFetchSite, "cross-site");
}

TEST(RequestParserTest, SendsNoFieldsAsNone) {
  BodyBudget budget(kBudget);
  RequestParser parser(budget, kPadding);
  ASSERT_FALSE(refusalFor(parser, "GET / HTTP/1.0\r\n\r\n"));
  EXPECT_FALSE(parser.originHeaders().host);
  EXPECT_FALSE(parser.originHeaders().origin);
  EXPECT_FALSE(parser.originHeaders().secFetchSite);
}

}  // namespace

}  // namespace photo_scorer
