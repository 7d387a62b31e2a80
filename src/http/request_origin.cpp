/*
 * Looks at Host, Origin and Sec-Fetch-Site in that order and returns the first that is present and
 * does not fit; an absent header is passed over. The checks of Host and Origin share
 * isLoopbackName(), which compares the whole text.
 */
#include "http/request_origin.h"

#include <array>
#include <boost/beast/core/string.hpp>

namespace photo_scorer {

namespace {

constexpr std::array<std::string_view, 3> kLoopbackNames = {"127.0.0.1", "localhost", "[::1]"};

bool sameText(std::string_view a, std::string_view b) {
  return boost::beast::iequals({a.data(), a.size()}, {b.data(), b.size()});
}

// Whether `text` is one of the loopback names followed by `suffix`.
bool isLoopbackName(std::string_view text, std::string_view suffix) {
  for (std::string_view name : kLoopbackNames) {
    // The length test comes first: it keeps substr() in range and rejects longer names such as
    // "127.0.0.1.evil.example".
    if (text.size() == name.size() + suffix.size() && sameText(text.substr(0, name.size()), name) &&
        text.substr(name.size()) == suffix) {
      return true;
    }
  }
  return false;
}

bool isOwnHost(std::string_view host, std::string_view portSuffix) {
  // The empty suffix admits a Host without a port; an Origin gets no such choice.
  return isLoopbackName(host, "") || isLoopbackName(host, portSuffix);
}

bool isOwnOrigin(std::string_view origin, std::string_view portSuffix) {
  constexpr std::string_view kScheme = "http://";
  return origin.size() > kScheme.size() && sameText(origin.substr(0, kScheme.size()), kScheme) &&
         isLoopbackName(origin.substr(kScheme.size()), portSuffix);
}

bool isOwnFetchSite(std::string_view site) {
  return sameText(site, "same-origin") || sameText(site, "none");
}

}  // namespace

std::optional<ForeignHeader> foreignHeader(const OriginHeaders& headers, std::uint16_t port) {
  // The port is compared as text, so with 8080 a Host ending in ":08080" is refused.
  const std::string portSuffix = ":" + std::to_string(port);
  if (headers.host && !isOwnHost(*headers.host, portSuffix)) {
    return ForeignHeader{"Host", *headers.host};
  }
  if (headers.origin && !isOwnOrigin(*headers.origin, portSuffix)) {
    return ForeignHeader{"Origin", *headers.origin};
  }
  if (headers.secFetchSite && !isOwnFetchSite(*headers.secFetchSite)) {
    return ForeignHeader{"Sec-Fetch-Site", *headers.secFetchSite};
  }
  return std::nullopt;
}

}  // namespace photo_scorer
