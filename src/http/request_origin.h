// Telling the requests of programs on this machine from those of web pages.
//
// Any page open in a browser can send requests to a loopback port, directly or
// through a name of its own that it points at 127.0.0.1 (DNS rebinding). The
// browser then gives the page away: Host names the page's host, Origin its site,
// Sec-Fetch-Site how the two sites relate. The service's own client, curl and
// catalogue programs send none of these, or a Host naming the loopback address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace photo_scorer {

// The request headers that tell where a request comes from; each absent when
// not sent, several lines of one joined with ", ".
struct OriginHeaders {
  std::optional<std::string> host = {};
  std::optional<std::string> origin = {};
  std::optional<std::string> secFetchSite = {};
};

// A header that makes a request one to refuse: its name ("Host", "Origin" or
// "Sec-Fetch-Site") and its value, which points into the OriginHeaders.
struct ForeignHeader {
  std::string_view name;
  std::string_view value;
};

// The first header that makes the request one to refuse, or nothing when it may
// be served. Allowed are a Host of 127.0.0.1, localhost or [::1], with or
// without ":`port`"; an Origin of "http://" and one of those names with
// ":`port`"; a Sec-Fetch-Site of "same-origin" or "none". Names are compared
// without regard to letter case.
std::optional<ForeignHeader> foreignHeader(const OriginHeaders& headers, std::uint16_t port);

}  // namespace photo_scorer
