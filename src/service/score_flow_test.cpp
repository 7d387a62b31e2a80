#include "service/score_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace photo_scorer {

namespace {

// "/9j/" is base64 of FF D8 FF, the start of every JPEG.
constexpr std::string_view kJpegB64 = "/9j/";

// An in-memory cache and a scorer that answers from a table keyed by the first
// decoded byte, recording every call in order: each photo scored is recorded
// when its score is asked for, and the check of the cache's file as "reopen".
// It also counts the lookups opened, and the calls of other backends made while
// some were open (a store then would wait for the lookups' hold on the file).
struct FakeBackends {
  int lookupsOpened = 0;
  int lookupsOpen = 0;
  int callsWhileLookupsOpen = 0;
  std::map<std::string, std::pair<std::int64_t, float>> rows;
  std::map<std::uint8_t, Result<float>> scores;
  bool storeFails = false;
  // Lookups of these ids fail instead of answering.
  std::map<std::string, std::string> lookupFailures;
  std::vector<std::string> calls;

  ScoreBackends bind() {
    return {
        .openLookups =
            [this]() -> ScoreBackends::Lookup {
          ++lookupsOpened;
          ++lookupsOpen;
          std::shared_ptr<void> open(nullptr, [this](void*) { --lookupsOpen; });
          return [this, open](std::string_view id,
                              std::int64_t mtime) -> Result<std::optional<float>> {
            calls.push_back("get " + std::string(id));
            if (auto failure = lookupFailures.find(std::string(id));
                failure != lookupFailures.end()) {
              return fail(failure->second);
            }
            auto row = rows.find(std::string(id));
            if (row == rows.end() || row->second.first != mtime) return std::nullopt;
            return row->second.second;
          };
        },
        .store = [this](std::string_view id, std::int64_t mtime, float score) -> Status {
          callsWhileLookupsOpen += lookupsOpen > 0;
          calls.push_back("set " + std::string(id));
          if (storeFails) return fail("database is locked");
          rows[std::string(id)] = {mtime, score};
          return {};
        },
        .reopenReplacedCache =
            [this] {
              callsWhileLookupsOpen += lookupsOpen > 0;
              calls.push_back("reopen");
            },
        .scoreInOrder =
            [this](std::vector<std::span<const std::uint8_t>> jpegs) -> ScoreBackends::NextScore {
          return
              [this, jpegs = std::move(jpegs), next = std::size_t{0}]() mutable -> Result<float> {
                callsWhileLookupsOpen += lookupsOpen > 0;
                std::span<const std::uint8_t> jpeg = jpegs[next++];
                calls.push_back("score " + std::to_string(jpeg.size()));
                if (jpeg.empty()) return fail("empty photo");
                auto answer = scores.find(jpeg[0]);
                return answer == scores.end() ? fail("not a JPEG") : answer->second;
              };
        },
    };
  }
};

// Scores `request` as the one part of its request.
ScoreResponse scoreWhole(const ScoreRequest& request, const ScoreBackends& backends) {
  RequestProgress progress{.photos = request.Photos.size()};
  return scorePhotos(request, backends, progress);
}

ScoreRequest requestOf(std::vector<PhotoInput> photos) {
  ScoreRequest request;
  request.Photos = std::move(photos);
  return request;
}

TEST(ScoreFlowTest, LooksEverythingUpBeforeScoringAndKeepsRequestOrder) {
  FakeBackends fake;
  fake.rows["cached"] = {7, 6.5f};
  fake.rows["stale"] = {1, 2.0f};
  fake.scores[0xFF] = 5.25f;
  ScoreRequest request = requestOf({
      {"new", kJpegB64, 3},
      {"cached", "not base64 at all", 7},  // a hit never looks at the text
      {"stale", kJpegB64, 2},
      {"bad", "/9j /", 4},
  });

  ScoreResponse response = scoreWhole(request, fake.bind());

  ASSERT_EQ(response.Results.size(), 4u);
  const ScoreResult want[] = {{"new", 5.25f, false, std::nullopt},
                              {"cached", 6.5f, true, std::nullopt},
                              {"stale", 5.25f, false, std::nullopt},
                              {"bad", 0, false, kPhotoNotBase64}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(response.Results[i].ID, want[i].ID);
    EXPECT_EQ(response.Results[i].Score, want[i].Score) << want[i].ID;
    EXPECT_EQ(response.Results[i].Cached, want[i].Cached) << want[i].ID;
    EXPECT_EQ(response.Results[i].FailureReason, want[i].FailureReason) << want[i].ID;
  }
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"reopen", "get new", "get cached", "get stale", "get bad",
                                      "score 3", "set new", "score 3", "set stale"}));
  EXPECT_EQ(fake.rows["stale"], (std::pair<std::int64_t, float>{2, 5.25f}));
}

TEST(ScoreFlowTest, FailedPhotosGetZeroAreLoggedWithTheirReasonAndNotStored) {
  FakeBackends fake;
  fake.scores[0xFF] = std::numeric_limits<float>::infinity();
  fake.scores[0x00] = std::numeric_limits<float>::quiet_NaN();
  ScoreRequest request = requestOf({
      {"inf", kJpegB64, 1},
      {"nan", "AAAA", 1},
      {"text", "aGVsbG8=", 1},
      {"empty", "", 1},
  });

  testing::internal::CaptureStderr();
  ScoreResponse response = scoreWhole(request, fake.bind());
  std::string log = testing::internal::GetCapturedStderr();

  const char* reasons[] = {"non-finite score", "non-finite score", "not a JPEG", "empty photo"};
  for (std::size_t i = 0; i < 4; ++i) {
    const ScoreResult& result = response.Results[i];
    EXPECT_EQ(result.Score, 0.0f) << result.ID;
    EXPECT_FALSE(result.Cached) << result.ID;
    // The result holds the very reason the log line ends with.
    EXPECT_EQ(result.FailureReason, reasons[i]) << result.ID;
    EXPECT_NE(log.find(scoreErrorLine(result.ID, reasons[i]) + "\n"), std::string::npos) << log;
  }
  EXPECT_TRUE(fake.rows.empty());
  EXPECT_NE(log.find("score error for inf: non-finite score\n"), std::string::npos) << log;
}

TEST(ScoreFlowTest, IdOverTheLimitIsNeitherLookedUpDecodedNorStored) {
  FakeBackends fake;
  fake.scores[0xFF] = 5.25f;
  // "é" takes two bytes and straddles the shown prefix's end, so it is left out whole.
  const std::string longId = std::string(kLoggedIdPrefixBytes - 1, 'a') + "é" +
                             std::string(kMaxPhotoIdBytes, 'b');
  const std::string longest(kMaxPhotoIdBytes, 'c');
  ScoreRequest request = requestOf({
      {longId, kJpegB64, 1},
      {longest, kJpegB64, 1},
  });

  testing::internal::CaptureStderr();
  ScoreResponse response = scoreWhole(request, fake.bind());
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(response.Results[0].ID, longId);
  EXPECT_EQ(response.Results[0].Score, 0.0f);
  EXPECT_EQ(response.Results[0].FailureReason,
            "id too long: " + std::to_string(longId.size()) + " bytes, at most 16384");
  EXPECT_EQ(log.substr(kLogTimestampLength),
            "score error for " + std::string(kLoggedIdPrefixBytes - 1, 'a') +
                "...: id too long: " + std::to_string(longId.size()) +
                " bytes, at most 16384\n");
  // An id of exactly the limit is served as any other.
  EXPECT_EQ(response.Results[1].Score, 5.25f);
  // The file is checked before the first lookup, which is the second photo's.
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"reopen", "get " + longest, "score 3", "set " + longest}));
}

TEST(ScoreFlowTest, SameIdTwiceIsScoredTwiceAndTheLastStoreStays) {
  FakeBackends fake;
  fake.scores[0xFF] = 4.0f;
  fake.scores[0x00] = 8.0f;
  ScoreResponse response =
      scoreWhole(requestOf({{"twin", kJpegB64, 1}, {"twin", "AAAA", 2}}), fake.bind());
  EXPECT_EQ(response.Results[0].Score, 4.0f);
  EXPECT_EQ(response.Results[1].Score, 8.0f);
  EXPECT_EQ(fake.rows["twin"], (std::pair<std::int64_t, float>{2, 8.0f}));
}

// The log line without its date and time ("YYYY/MM/DD HH:MM:SS ").
std::vector<std::string> logMessages(const std::string& log) {
  std::vector<std::string> messages;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = std::min(log.find('\n', at), log.size());
    messages.push_back(log.substr(at + 20, end - at - 20));
    at = end + 1;
  }
  return messages;
}

TEST(ScoreFlowTest, StoreFailureIsLoggedAndStillAnswersTheNewScore) {
  FakeBackends fake;
  fake.scores[0xFF] = 3.5f;
  fake.storeFails = true;
  testing::internal::CaptureStderr();
  ScoreResponse response = scoreWhole(requestOf({{"p", kJpegB64, 1}}), fake.bind());
  EXPECT_EQ(logMessages(testing::internal::GetCapturedStderr()),
            std::vector<std::string>{"cache store failed for p: database is locked"});
  EXPECT_EQ(response.Results[0].Score, 3.5f);
  EXPECT_FALSE(response.Results[0].Cached);
}

// A failed lookup is logged and counts as a miss: the photo is scored and the new
// score stored, which replaces a damaged row.
TEST(ScoreFlowTest, LookupFailureIsLoggedAndTheLookupIsAMiss) {
  FakeBackends fake;
  fake.rows["damaged"] = {1, 9.0f};
  fake.lookupFailures["damaged"] = "stored score is not a finite number";
  fake.lookupFailures["undecodable"] = "database is locked";
  fake.scores[0xFF] = 4.5f;
  ScoreRequest request = requestOf({
      {"damaged", kJpegB64, 1},
      {"undecodable", "not base64", 1},
      {"missing", kJpegB64, 1},
  });

  testing::internal::CaptureStderr();
  ScoreResponse response = scoreWhole(request, fake.bind());
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(logMessages(log),
            (std::vector<std::string>{
                "cache lookup failed for damaged: stored score is not a finite number",
                "cache lookup failed for undecodable: database is locked"}));
  const ScoreResult want[] = {{"damaged", 4.5f, false, std::nullopt},
                              {"undecodable", 0, false, kPhotoNotBase64},
                              {"missing", 4.5f, false, std::nullopt}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(response.Results[i].Score, want[i].Score) << want[i].ID;
    EXPECT_EQ(response.Results[i].Cached, want[i].Cached) << want[i].ID;
    EXPECT_EQ(response.Results[i].FailureReason, want[i].FailureReason) << want[i].ID;
  }
  EXPECT_EQ(fake.rows["damaged"], (std::pair<std::int64_t, float>{1, 4.5f}));
}

// The client leaves after the flow has asked whether it is there `asksBefore`
// times: the flow stops there, whichever pass it is in. It asks before the part and
// before each photo to decode or score, never before a cache hit.
struct AbandonCase {
  const char* name;
  int asksBefore;
  std::vector<std::string> calls;
  std::size_t stored;
};

class ScoreFlowAbandonTest : public testing::TestWithParam<AbandonCase> {};

TEST_P(ScoreFlowAbandonTest, StopsAtTheNextPhotoOnceTheClientHasGone) {
  const AbandonCase& c = GetParam();
  FakeBackends fake;
  fake.rows["cached"] = {1, 6.5f};
  fake.scores[0xFF] = 5.25f;
  ScoreBackends backends = fake.bind();
  int asked = 0;
  backends.clientGone = [&] { return ++asked > c.asksBefore; };

  testing::internal::CaptureStderr();
  ScoreResponse response = scoreWhole(
      requestOf({{"a", kJpegB64, 1}, {"cached", "", 1}, {"b", kJpegB64, 1}, {"c", kJpegB64, 1}}),
      backends);
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(fake.calls, c.calls);
  EXPECT_EQ(fake.rows.size(), 1 + c.stored);  // the row already there stays
  EXPECT_EQ(response.Results.size(), 4u);
  std::string scored = std::to_string(c.stored);
  EXPECT_NE(log.find("score request abandoned after scoring " + scored +
                     " of its 4 photos: the client has closed the connection\n"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreFlowAbandonTest,
    testing::Values(AbandonCase{"BeforeAnything", 0, {}, 0},
                    AbandonCase{"InTheLookups", 2, {"reopen", "get a", "get cached", "get b"}, 0},
                    AbandonCase{
                        "BeforeScoring", 4, {"reopen", "get a", "get cached", "get b", "get c"}, 0},
                    AbandonCase{"BetweenScores",
                                6,
                                {"reopen", "get a", "get cached", "get b", "get c", "score 3",
                                 "set a", "score 3", "set b"},
                                2}),
    [](const testing::TestParamInfo<AbandonCase>& info) { return std::string(info.param.name); });

// The pending photos are handed over to scoreInOrder together and scored through
// what it gives in their order; that is dropped before the flow returns, while
// the bytes of the photos not yet scored, which it may still be reading, are
// alive.
struct InOrderCase {
  const char* name;
  int asksBefore;
  std::vector<std::string> calls;
};

class ScoreFlowInOrderTest : public testing::TestWithParam<InOrderCase> {};

TEST_P(ScoreFlowInOrderTest, ScoresThePendingPhotosThroughIt) {
  const InOrderCase& c = GetParam();
  FakeBackends fake;
  fake.rows["cached"] = {1, 6.5f};
  fake.scores[0xFF] = 5.25f;
  fake.scores[0x00] = 3.0f;
  ScoreBackends backends = fake.bind();
  int asked = 0;
  backends.clientGone = [&] { return ++asked > c.asksBefore; };
  // Scores the photos from the fake's table; when dropped, records the first byte
  // of each photo not yet scored.
  struct InOrderScores {
    std::vector<std::string>* calls;
    std::vector<std::span<const std::uint8_t>> jpegs;
    std::size_t next = 0;
    ~InOrderScores() {
      std::string bytes;
      for (std::size_t i = next; i < jpegs.size(); ++i) bytes += " " + std::to_string(jpegs[i][0]);
      calls->push_back("drop" + bytes);
    }
  };
  backends.scoreInOrder = [&](std::vector<std::span<const std::uint8_t>> jpegs) {
    fake.calls.push_back("in order " + std::to_string(jpegs.size()));
    auto scores = std::make_unique<InOrderScores>(&fake.calls, jpegs);
    return ScoreBackends::NextScore([&, scores = std::move(scores)]() -> Result<float> {
      fake.calls.push_back("next " + std::to_string(scores->next));
      return fake.scores.at(scores->jpegs[scores->next++][0]);
    });
  };

  testing::internal::CaptureStderr();
  ScoreResponse response = scoreWhole(
      requestOf({{"a", kJpegB64, 1}, {"cached", "", 1}, {"b", "AAAA", 1}, {"c", kJpegB64, 1}}),
      backends);
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(fake.calls, c.calls);
  EXPECT_EQ(response.Results[2].Score, c.asksBefore > 5 ? 3.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreFlowInOrderTest,
    testing::Values(InOrderCase{"Whole",
                                100,
                                {"reopen", "get a", "get cached", "get b", "get c", "in order 3",
                                 "next 0", "set a", "next 1", "set b", "next 2", "set c", "drop"}},
                    InOrderCase{"Abandoned",
                                5,
                                {"reopen", "get a", "get cached", "get b", "get c", "in order 3",
                                 "next 0", "set a", "drop 0 255"}}),
    [](const testing::TestParamInfo<InOrderCase>& info) { return std::string(info.param.name); });

TEST(ScoreFlowTest, EmptyRequestGivesEmptyResults) {
  FakeBackends fake;
  EXPECT_TRUE(scoreWhole(ScoreRequest{}, fake.bind()).Results.empty());
  EXPECT_TRUE(fake.calls.empty());
}

// A body padded as the connection pads it.
std::string paddedBody(std::string json) {
  json.append(kScoreBodyPadding, ' ');
  return json;
}

// A request longer than a part is served a part at a time: the second part is
// looked up only after the first has been scored and stored, so a photo given
// twice, once in each part, is scored once.
TEST(ScoreRequestTest, ServesALongRequestAPartAtATime) {
  FakeBackends fake;
  fake.scores[0xFF] = 4.5f;
  std::string json = R"({"photos":[{"id":"twin","jpeg_b64":"/9j/","file_mtime":1})";
  for (std::size_t i = 1; i < kPhotosPerPart; ++i) json += R"(,{"id":"c"})";
  json += R"(,{"id":"twin","jpeg_b64":"/9j/","file_mtime":1}]})";
  fake.rows["c"] = {0, 1.0f};
  const std::string body = paddedBody(json);
  Result<ScoreRequestReader> reader =
      ScoreRequestReader::open(std::string_view(body).substr(0, json.size()));
  ASSERT_TRUE(reader.has_value()) << reader.error().message();
  // Each result is copied, id and all, before its part is gone.
  struct Kept {
    std::string ID;
    float Score;
    bool Cached;
  };
  std::vector<Kept> results;
  scoreRequest(*reader, fake.bind(), [&](const ScoreResult& result) {
    results.push_back({std::string(result.ID), result.Score, result.Cached});
  });
  ASSERT_EQ(results.size(), kPhotosPerPart + 1);
  EXPECT_EQ(results.front().ID, "twin");
  EXPECT_FALSE(results.front().Cached);
  EXPECT_EQ(results.back().ID, "twin");
  EXPECT_TRUE(results.back().Cached);
  EXPECT_EQ(results.back().Score, 4.5f);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "score 3"), 1);
  // The cache's file is checked once for the whole request.
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "reopen"), 1);
  // Each part opens its lookups once, after that check, and drops them before it
  // scores and stores.
  EXPECT_EQ(fake.lookupsOpened, 2);
  EXPECT_EQ(fake.lookupsOpen, 0);
  EXPECT_EQ(fake.callsWhileLookupsOpen, 0);
}

// A client gone stops the request before its next part is read.
TEST(ScoreRequestTest, StopsBeforeTheNextPartWhenTheClientHasGone) {
  FakeBackends fake;
  std::string json = R"({"photos":[{"id":"p0"})";
  for (std::size_t i = 1; i < 3 * kPhotosPerPart; ++i) json += ",{\"id\":\"p" + std::to_string(i) + "\"}";
  json += "]}";
  const std::string body = paddedBody(json);
  Result<ScoreRequestReader> reader =
      ScoreRequestReader::open(std::string_view(body).substr(0, json.size()));
  ASSERT_TRUE(reader.has_value());
  ScoreBackends backends = fake.bind();
  std::size_t delivered = 0;
  backends.clientGone = [&delivered] { return delivered >= kPhotosPerPart; };
  scoreRequest(*reader, backends, [&](const ScoreResult&) { ++delivered; });
  EXPECT_EQ(delivered, 2 * kPhotosPerPart);  // the part found it gone is answered as far as it got
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "get p" + std::to_string(kPhotosPerPart)), 0);
  EXPECT_FALSE(reader->atEnd());
}

}  // namespace

}  // namespace photo_scorer
