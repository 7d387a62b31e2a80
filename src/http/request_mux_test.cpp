/*
 * Checks routing from the bottom up: path cleaning, target parsing and escaping on their own, then
 * whole requests served by a mux without a connection. Those requests are parsed from a target
 * string, given to serve() with a fresh writer, and judged by the status, headers and body left in
 * it. The handlers of the shared mux record their name in a global, which has to be cleared before
 * each request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "http/http.h"
#include "http/path_clean.h"

namespace photo_scorer {

namespace {

// A ".." removes the segment before it, so "/a/b/../../c" loses b, then a, and leaves "/c". Only
// whole segments of one or two dots are special: "/..." and "..c" stay as they are.
TEST(CleanPathTest, GivesTheShortestRootedPathToTheSamePlace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/health", "/health"},
      {"/health/", "/health/"},
      {"//health", "/health"},
      {"/a//b///c", "/a/b/c"},
      {"/a//", "/a/"},
      {"/./health", "/health"},
      {"/health/.", "/health"},
      {"/a/./b/", "/a/b/"},
      {"/a/../health", "/health"},
      {"/a/b/../../c", "/c"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a/..", "/"},
      {"/a/../", "/"},
      {"/...", "/..."},
      {"/a/.b/..c", "/a/.b/..c"},
      {"health", "/health"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(cleanPath(path), want) << path;
}

TEST(RequestTargetTest, SplitsPathAndQueryAndDecodesThePath) {
  struct Case {
    std::string_view target;
    bool valid;
    std::string escapedPath, path, rawQuery;
  };
  // "/a%2Fb" shows why both forms are kept: the decoded path has two segments where the escaped
  // one has a single segment. An absolute URL without a path is valid and gives an empty path.
  const Case cases[] = {
      {"/score", true, "/score", "/score", ""},
      {"/score?x=1&y=%41", true, "/score", "/score", "x=1&y=%41"},
      {"/a%20b?", true, "/a%20b", "/a b", ""},
      {"/%68ealth", true, "/%68ealth", "/health", ""},
      {"/a%2Fb", true, "/a%2Fb", "/a/b", ""},
      {"http://127.0.0.1:8080/health?q", true, "/health", "/health", "q"},
      {"HTTP://host", true, "", "", ""},
      {"/bad%zz", false, "", "", ""},
      {"/bad%4", false, "", "", ""},
      {"health", false, "", "", ""},
      {"*", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::optional<RequestTarget> got = parseRequestTarget(c.target);
    ASSERT_EQ(got.has_value(), c.valid) << c.target;
    // A target rightly refused has no value to look into.
    if (!got) continue;
    EXPECT_EQ(got->escapedPath, c.escapedPath) << c.target;
    EXPECT_EQ(got->path, c.path) << c.target;
    EXPECT_EQ(got->rawQuery, c.rawQuery) << c.target;
  }
}

TEST(EscapePathTest, KeepsPathCharactersAndEscapesTheRest) {
  EXPECT_EQ(escapePath("/a-b_c.d~e/$&+,:;=@"), "/a-b_c.d~e/$&+,:;=@");
  // Escaping goes byte by byte, so the two bytes of one UTF-8 character become "%C3%A9", and a "%"
  // itself becomes "%25".
  EXPECT_EQ(escapePath("/a b?#%!\xc3\xa9"), "/a%20b%3F%23%25%21%C3%A9");
}

// A body source for requests that never reach a body.
class NoBody : public BodySource {
 public:
  Result<std::string_view> read() override { return fail("no body"); }
};

// The name of the handler that ran last; still empty after a request when neither handler ran.
std::string lastHandler;

RequestMux testMux() {
  RequestMux mux;
  mux.handle("/health", [](ResponseWriter& w, HttpRequest&) {
    lastHandler = "health";
    w.write("ok");
  });
  mux.handle("/score", [](ResponseWriter& w, HttpRequest&) {
    lastHandler = "score";
    w.write("scored");
  });
  return mux;
}

std::map<std::string, std::string> headerMap(const ResponseWriter& w) {
  std::map<std::string, std::string> map;
  // If a name were set twice, the later value would win here.
  for (const auto& [name, value] : w.headers()) map[name] = value;
  return map;
}

TEST(RequestMuxTest, RoutesByExactDecodedPath) {
  struct Case {
    std::string_view target;
    std::string handler;  // empty: 404
  };
  // "/health%2F" decodes to the clean path "/health/", so it is not redirected; its one segment
  // "health/" then equals no route's segment, which gives 404.
  const Case cases[] = {
      {"/health", "health"},
      {"/health?verbose=1", "health"},
      {"/%68ealth", "health"},
      {"/sc%6Fre", "score"},
      {"http://localhost/score", "score"},
      {"/health/", ""},
      {"/Health", ""},
      {"/HEALTH", ""},
      {"/health%2F", ""},
      {"/", ""},
      {"/healthz", ""},
      {"/score/x", ""},
  };
  RequestMux mux = testMux();
  NoBody noBody;
  for (const Case& c : cases) {
    lastHandler.clear();
    // The parsed target is dereferenced unchecked, so each case needs a target that parses.
    HttpRequest request("POST", *parseRequestTarget(c.target), noBody);
    ResponseWriter writer;
    mux.serve(writer, request);
    EXPECT_EQ(lastHandler, c.handler) << c.target;
    if (c.handler.empty()) {
      EXPECT_EQ(writer.status(), 404u) << c.target;
      EXPECT_EQ(writer.body(), "404 page not found\n");
      // Looking up a missing header yields an empty string, which fails the comparison below.
      auto headers = headerMap(writer);
      EXPECT_EQ(headers["Content-Type"], "text/plain; charset=utf-8");
      EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff");
    }
  }
}

TEST(RequestMuxTest, RedirectsUncleanPathsKeepingTheQuery) {
  struct Case {
    std::string_view method, target, location;
  };
  // "/nowhere//" is redirected although no route has its cleaned path, because cleaning comes
  // before routing. "/%2e%2e/health" shows that escaped dots count as dots, and "/x/../health?"
  // that an empty query loses its "?".
  const Case cases[] = {
      {"GET", "//health", "/health"},       {"POST", "/./score?a=1&b", "/score?a=1&b"},
      {"PUT", "/x/../health?", "/health"},  {"GET", "/nowhere//", "/nowhere/"},
      {"GET", "/%2e%2e/health", "/health"}, {"GET", "//a%20b", "/a%20b"},
  };
  RequestMux mux = testMux();
  NoBody noBody;
  for (const Case& c : cases) {
    lastHandler.clear();
    HttpRequest request(std::string(c.method), *parseRequestTarget(c.target), noBody);
    ResponseWriter writer;
    mux.serve(writer, request);
    EXPECT_EQ(lastHandler, "") << c.target;
    EXPECT_EQ(writer.status(), 307u) << c.target;
    auto headers = headerMap(writer);
    EXPECT_EQ(headers["Location"], c.location) << c.target;
    // The other methods here, POST and PUT, get the Location header without a note.
    if (c.method == "GET") {
      EXPECT_EQ(writer.body(),
                "<a href=\"" + std::string(c.location) + "\">Temporary Redirect</a>.\n\n");
    } else {
      EXPECT_EQ(writer.body(), "") << c.target;
    }
  }
}

TEST(RequestMuxTest, HandlerThatThrowsGets500AndOneLogLine) {
  struct Case {
    std::function<void()> fail;
    std::string logged;
  };
  // The thrown int is no std::exception, so it takes the catch-all branch, which has no message to
  // log.
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "http: handler for \"/score\" failed: std::bad_alloc\n"},
      {[] { throw 42; }, "http: handler for \"/score\" failed: an exception of unknown type\n"},
  };
  for (const Case& c : cases) {
    RequestMux mux;
    mux.handle("/score", [&c](ResponseWriter& w, HttpRequest&) {
      // A reply half written, which must not go out.
      w.setHeader("Content-Type", "application/json");
      // Registered before the throw, so the 500 has to discard it along with the headers and the
      // body; the check for an empty action below confirms that.
      w.afterReplySent([] { ADD_FAILURE() << "the failed handler's action ran"; });
      w.write("{\"results\":[");
      c.fail();
    });
    NoBody noBody;
    HttpRequest request("POST", *parseRequestTarget("/score"), noBody);
    ResponseWriter writer;
    // Captured around serve() alone, so the log holds just what this request wrote.
    testing::internal::CaptureStderr();
    mux.serve(writer, request);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(writer.status(), 500u);
    EXPECT_EQ(writer.body(), "500 Internal Server Error\n");
    // Comparing the whole map also catches a leftover header, which looking up single names would
    // miss.
    EXPECT_EQ(headerMap(writer),
              (std::map<std::string, std::string>{{"Content-Type", "text/plain; charset=utf-8"},
                                                  {"X-Content-Type-Options", "nosniff"}}));
    EXPECT_FALSE(writer.afterReplySentAction());
    // Only the end is compared, which leaves room for a prefix; the count of newlines then proves
    // that it is one line.
    EXPECT_TRUE(log.ends_with(c.logged)) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

}  // namespace

}  // namespace photo_scorer
