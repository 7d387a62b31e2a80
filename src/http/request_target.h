// The parts of an HTTP request target that routing looks at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace photo_scorer {

struct RequestTarget {
  std::string escapedPath;  // the path as sent, percent escapes and all
  std::string path;         // the same path with every escape decoded
  std::string rawQuery;     // after the first "?", without it
};

// Splits an origin-form ("/a?b") or absolute-form ("http://host/a?b") target;
// nothing when it is neither or holds a malformed percent escape.
std::optional<RequestTarget> parseRequestTarget(std::string_view target);

// Escapes a decoded path for a "Location" header: letters, digits, "-._~" and
// "$&+,/:;=@" stay, every other byte becomes "%XX".
std::string escapePath(std::string_view path);

// Whether the escaped request path names `path` once each of its segments is
// percent-decoded.
bool pathMatches(std::string_view path, std::string_view escapedPath);

}  // namespace photo_scorer
