/*
 * Sends score requests through a RequestMux and checks the status, the exact body and the order of
 * the backend calls, with no cache file or model. postScore() wraps the text as a padded body,
 * lets the mux serve it and returns the writer with what was written. The backends come from
 * StandIns, whose callbacks record into its list of calls, so each test keeps that object alive
 * while the mux is in use. Failing photos, a body that is no request and an exception from a
 * backend are covered as well.
 */
#include "service/handlers.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "common/common.h"
#include "http/http.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A request body as the server hands it over: followed by kScoreBodyPadding
// readable zero bytes, for the JSON reader.
class PaddedBody : public BodySource {
 public:
  // The padding is stored in the same string, right behind the text, so it stays readable for as
  // long as this object lives.
  explicit PaddedBody(std::string_view text) : bytes_(text) {
    bytes_.append(kScoreBodyPadding, '\0');
  }
  Result<std::string_view> read() override {
    // The view leaves the padding out: for "[]" it has a length of 2, although the string holds
    // kScoreBodyPadding bytes more.
    return std::string_view(bytes_).substr(0, bytes_.size() - kScoreBodyPadding);
  }

 private:
  std::string bytes_;
};

// Stand-ins for the cache and the scorer: "known" is cached, every other photo
// scores the number of its bytes, and a photo of no bytes fails; each call is
// recorded, the check of the cache's file as "reopen".
struct StandIns {
  std::vector<std::string> calls;

  // The callbacks hold the address of this object, so it must not be moved or destroyed while the
  // backends are in use.
  ScoreBackends backends() {
    return {
        .openLookups =
            [this]() -> ScoreBackends::Lookup {
          return [this](std::string_view id, std::int64_t) -> Result<std::optional<float>> {
            // Recorded before the answer is chosen, so hits and misses both leave a trace.
            calls.push_back("get " + std::string(id));
            if (id == "known") return 6.5f;
            return std::nullopt;
          };
        },
        .store = [this](std::string_view id, std::int64_t fileMtime, float score) -> Status {
          // std::to_string() writes a float with six decimals, so a score of 3 is recorded as
          // "3.000000".
          calls.push_back("set " + std::string(id) + " " + std::to_string(fileMtime) + " " +
                          std::to_string(score));
          return {};
        },
        .reopenReplacedCache = [this] { calls.push_back("reopen"); },
        .scoreInOrder =
            [this](std::vector<std::span<const std::uint8_t>> jpegs) -> ScoreBackends::NextScore {
          // Holds the list of photos and the place reached in it, which each call moves on; hence
          // the mutable lambda. The spans do not own the bytes they point to.
          return
              [this, jpegs = std::move(jpegs), next = std::size_t{0}]() mutable -> Result<float> {
                calls.push_back("score");
                // The place moves on before the size is checked, so a failed photo is not tried
                // again by the next call. There must be no more calls than photos.
                std::size_t size = jpegs[next++].size();
                if (size == 0) return fail("empty photo");
                return static_cast<float>(size);
              };
        },
    };
  }
};

// What the service's mux answers to a POST of `body` to `target`.
ResponseWriter postScore(const RequestMux& mux, std::string_view body,
                         std::string_view target = "/score") {
  PaddedBody source(body);
  // The target is used without a check, so it has to be one that parseRequestTarget() accepts. A
  // query such as "x=%zz" gets through here, since its escapes are read only later by the handler.
  HttpRequest request("POST", *parseRequestTarget(target), source);
  ResponseWriter writer;
  mux.serve(writer, request);
  return writer;
}

TEST(ScoreHandlerTest, ScoresWithTheBackendsItHolds) {
  StandIns standIns;
  RequestMux mux;
  mux.handle("/score", ScoreHandler(standIns.backends()));

  ResponseWriter writer = postScore(
      mux,
      R"({"photos":[{"id":"known","file_mtime":1},{"id":"new","file_mtime":2,"jpeg_b64":"/9j/"}]})");

  EXPECT_EQ(writer.status(), 200u);
  EXPECT_EQ(writer.body(),
            "{\"results\":[{\"id\":\"known\",\"score\":6.5,\"cached\":true},"
            "{\"id\":\"new\",\"score\":3,\"cached\":false}]}\n");
  // The file check comes first, then both lookups, and only then scoring and storing. The cached
  // photo is neither scored nor stored again.
  EXPECT_EQ(standIns.calls, (std::vector<std::string>{"reopen", "get known", "get new", "score",
                                                      "set new 2 3.000000"}));
}

// The query of "/score" against whether the reply tells why photos failed.
struct ReasonsCase {
  const char* name;
  const char* query;
  bool written;
};

class ScoreReasonsTest : public testing::TestWithParam<ReasonsCase> {};

// Asked for, each failed photo's result gets "error" after "cached" and the rest of
// the reply stays as it is; otherwise the reply is the form without reasons, byte
// for byte.
TEST_P(ScoreReasonsTest, FailedPhotosSayWhyOnlyWhenAsked) {
  // The four photos take one path each: found in the cache, scored, failed by the scorer for
  // having no bytes, and refused because "-" is not base64.
  StandIns standIns;
  RequestMux mux;
  mux.handle("/score", ScoreHandler(standIns.backends()));

  testing::internal::CaptureStderr();
  ResponseWriter writer = postScore(mux,
                                    R"({"photos":[{"id":"known","file_mtime":1},)"
                                    R"({"id":"new","file_mtime":2,"jpeg_b64":"/9j/"},)"
                                    R"({"id":"empty","file_mtime":3,"jpeg_b64":""},)"
                                    R"({"id":"offer","file_mtime":4,"jpeg_b64":"-"}]})",
                                    std::string("/score?") + GetParam().query);
  const std::string log = testing::internal::GetCapturedStderr();

  // Gives the "error" member or nothing, so one expected text serves both forms of the reply.
  auto reason = [&](std::string_view text) {
    return GetParam().written ? ",\"error\":\"" + std::string(text) + "\"" : std::string();
  };
  EXPECT_EQ(writer.status(), 200u);
  EXPECT_EQ(writer.body(),
            "{\"results\":[{\"id\":\"known\",\"score\":6.5,\"cached\":true},"
            "{\"id\":\"new\",\"score\":3,\"cached\":false},"
            "{\"id\":\"empty\",\"score\":0,\"cached\":false" +
                reason("empty photo") + "},{\"id\":\"offer\",\"score\":0,\"cached\":false" +
                reason(kPhotoNotBase64) + "}]}\n");
  // Checked in every case: the failure is logged even when the reply leaves the reason out.
  EXPECT_NE(log.find("score error for empty: empty photo\n"), std::string::npos) << log;
}

// In "reasons=%31&" the escape stands for "1", so values are compared after decoding. In
// "reasons=1&x=%zz" the broken escape makes the whole query unreadable, and the valid pair before
// it no longer counts.
INSTANTIATE_TEST_SUITE_P(
    Queries, ScoreReasonsTest,
    testing::Values(ReasonsCase{"NoQuery", "", false}, ReasonsCase{"One", "reasons=1", true},
                    ReasonsCase{"True", "reasons=true", true},
                    ReasonsCase{"AmongOthers", "a=b&reasons=%31&", true},
                    ReasonsCase{"Zero", "reasons=0", false},
                    ReasonsCase{"OtherWord", "reasons=yes", false},
                    ReasonsCase{"NoValue", "reasons", false},
                    ReasonsCase{"NameInOtherCase", "Reasons=1", false},
                    ReasonsCase{"LastCounts", "reasons=1&reasons=false", false},
                    ReasonsCase{"LastCountsTrue", "reasons=0&reasons=true", true},
                    ReasonsCase{"UnreadableQuery", "reasons=1&x=%zz", false}),
    [](const testing::TestParamInfo<ReasonsCase>& info) { return std::string(info.param.name); });

TEST(ScoreHandlerTest, BodyThatIsNoRequestIsABadRequest) {
  StandIns standIns;
  RequestMux mux;
  mux.handle("/score", ScoreHandler(standIns.backends()));

  // Valid JSON, but an array where the request has to be an object.
  ResponseWriter writer = postScore(mux, "[]");

  EXPECT_EQ(writer.status(), 400u);
  EXPECT_EQ(writer.body(), "bad request\n");
  // Not even "reopen" was recorded, so the body is judged before any backend is touched.
  EXPECT_TRUE(standIns.calls.empty());
}

TEST(ScoreHandlerTest, MemoryRunningOutGets500) {
  StandIns standIns;
  ScoreBackends backends = standIns.backends();
  // Opening the lookups succeeds and the first lookup throws, at a point where the handler has
  // already written status 200. The 500 expected below therefore shows that the mux can still
  // replace a reply that was begun.
  backends.openLookups = []() -> ScoreBackends::Lookup {
    return [](std::string_view, std::int64_t) -> Result<std::optional<float>> {
      throw std::bad_alloc();
    };
  };
  RequestMux mux;
  mux.handle("/score", ScoreHandler(backends));

  testing::internal::CaptureStderr();
  ResponseWriter writer = postScore(mux, R"({"photos":[{"id":"p"}]})");
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(writer.status(), 500u);
  EXPECT_EQ(writer.body(), "500 Internal Server Error\n");
  EXPECT_NE(log.find("http: handler for \"/score\" failed: std::bad_alloc\n"), std::string::npos)
      << log;
}

}  // namespace

}  // namespace photo_scorer
