/*
 * Runs foreignHeader() over a table of header sets, each with the name of the header expected to
 * refuse it, or null. Most cases set a single header, so that the result can only come from that
 * one. A separate test checks the value that is returned along with the name.
 */
#include "http/request_origin.h"

#include <gtest/gtest.h>

namespace photo_scorer {

namespace {

// The port the cases are written for: ":8080" is the service's own, ":8081" another.
constexpr std::uint16_t kPort = 8080;

struct OriginCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  OriginHeaders headers;
  const char* refusedBy;  // null when the request may be served
};

class ForeignHeaderTest : public testing::TestWithParam<OriginCase> {};

TEST_P(ForeignHeaderTest, NamesTheHeaderThatGivesAWebPageAway) {
  const OriginCase& c = GetParam();
  std::optional<ForeignHeader> got = foreignHeader(c.headers, kPort);
  if (c.refusedBy == nullptr) {
    // The streamed name is evaluated only when the expectation fails, and then there is a header
    // to read it from.
    EXPECT_FALSE(got) << got->name;
    return;
  }
  // Stops the test here when nothing was refused, as the next line reads through the optional.
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, c.refusedBy);
}

// Many refused cases are one step away from an allowed one: a zero before the port, a colon
// without a port, a slash after the origin. "TwoHosts" is the form two Host lines take once
// joined, and matches no name as a whole. "HostBeforeOrigin" has two foreign headers and so fixes
// the order of the checks. "EmptyHost" shows that an empty header is not treated as an absent one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignHeaderTest,
    testing::Values(
        OriginCase{"NoHeaders", {}, nullptr},
        OriginCase{"LoopbackAddress", {.host = "127.0.0.1"}, nullptr},
        OriginCase{"LoopbackAddressWithPort", {.host = "127.0.0.1:8080"}, nullptr},
        OriginCase{"LocalhostInCapitals", {.host = "LOCALHOST:8080"}, nullptr},
        OriginCase{"Ipv6Loopback", {.host = "[::1]"}, nullptr},
        OriginCase{"Ipv6LoopbackWithPort", {.host = "[::1]:8080"}, nullptr},
        OriginCase{"OtherHost", {.host = "evil.example"}, "Host"},
        OriginCase{"OtherHostWithPort", {.host = "evil.example:8080"}, "Host"},
        OriginCase{"OtherPort", {.host = "127.0.0.1:8081"}, "Host"},
        OriginCase{"PortWithLeadingZero", {.host = "127.0.0.1:08080"}, "Host"},
        OriginCase{"EmptyPort", {.host = "127.0.0.1:"}, "Host"},
        OriginCase{"LoopbackPrefix", {.host = "127.0.0.1.evil.example"}, "Host"},
        OriginCase{"Ipv6WithoutBrackets", {.host = "::1"}, "Host"},
        OriginCase{"EmptyHost", {.host = ""}, "Host"},
        OriginCase{"TwoHosts", {.host = "127.0.0.1, 127.0.0.1"}, "Host"},
        OriginCase{"OwnOrigin", {.origin = "http://127.0.0.1:8080"}, nullptr},
        OriginCase{"OwnOriginByName", {.origin = "http://localhost:8080"}, nullptr},
        OriginCase{"OwnOriginIpv6", {.origin = "http://[::1]:8080"}, nullptr},
        OriginCase{"OwnOriginInCapitals", {.origin = "HTTP://LocalHost:8080"}, nullptr},
        OriginCase{"OriginNull", {.origin = "null"}, "Origin"},
        OriginCase{"OriginWithoutPort", {.origin = "http://127.0.0.1"}, "Origin"},
        OriginCase{"OriginWithOtherPort", {.origin = "http://127.0.0.1:8081"}, "Origin"},
        OriginCase{"OriginOverHttps", {.origin = "https://127.0.0.1:8080"}, "Origin"},
        OriginCase{"OriginWithPath", {.origin = "http://127.0.0.1:8080/"}, "Origin"},
        OriginCase{"OtherOrigin", {.origin = "http://evil.example"}, "Origin"},
        OriginCase{"FetchSameOrigin", {.secFetchSite = "same-origin"}, nullptr},
        OriginCase{"FetchByUser", {.secFetchSite = "none"}, nullptr},
        OriginCase{"FetchSameSite", {.secFetchSite = "same-site"}, "Sec-Fetch-Site"},
        OriginCase{"FetchCrossSite", {.secFetchSite = "cross-site"}, "Sec-Fetch-Site"},
        OriginCase{
            "HostBeforeOrigin", {.host = "evil.example", .origin = "http://evil.example"}, "Host"},
        OriginCase{"AllOwn",
                   {.host = "localhost:8080",
                    .origin = "http://localhost:8080",
                    .secFetchSite = "same-origin"},
                   nullptr}),
    [](const testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

TEST(ForeignHeaderTest, GivesTheRefusedValue) {
  // A named variable rather than a temporary, because the value returned is a view into it and is
  // read two statements later.
  OriginHeaders headers{.origin = "http://evil.example"};
  std::optional<ForeignHeader> got = foreignHeader(headers, kPort);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value, "http://evil.example");
}

}  // namespace

}  // namespace photo_scorer
