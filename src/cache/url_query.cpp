/*
 * Splits a URL query into name and value pairs, in the order they appear and with repeated names
 * kept. The text is cut at "&" and "=" before anything is decoded, so an escaped %26 or %3D stays
 * inside its name or value. One bad escape fails the whole parse.
 */
#include "cache/url_query.h"

#include "common/quoted_text.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, which is "/".
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      return Fail("invalid URL escape " + quotedText(text.substr(i, 3)));
    }
  }
  return out;
}

}  // namespace

Result<QueryPairs> parseUrlQuery(std::string_view query) {
  QueryPairs pairs;
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    // Only the first "=" separates: "a=b=c" gives "a" and "b=c", while a bare "a" gets an empty
    // value.
    std::size_t equals = piece.find('=');
    std::string_view name = piece.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    Result<std::string> decodedName = percentDecode(name);
    if (!decodedName) return std::unexpected(decodedName.error());
    Result<std::string> decodedValue = percentDecode(value);
    if (!decodedValue) return std::unexpected(decodedValue.error());
    pairs.emplace_back(std::move(*decodedName), std::move(*decodedValue));
  }
  return pairs;
}
