/*
 * Cuts a query at each "&" and a piece at its first "=", and decodes the halves only then, so an
 * escaped "%26" or "%3D" stays inside its name or value. The first invalid escape ends the parse,
 * and the pairs read so far are dropped.
 */
#include "common/url_query.h"

#include "common/percent_decode.h"
#include "common/quoted_text.h"

namespace photo_scorer {

namespace {

Result<std::string> decodeQueryPart(std::string_view text) {
  std::expected<std::string, std::string_view> decoded = percentDecode(text, PlusSign::kSpace);
  if (!decoded) return fail("invalid URL escape " + quotedText(decoded.error()));
  return std::move(*decoded);
}

}  // namespace

Result<QueryPairs> parseUrlQuery(std::string_view query) {
  QueryPairs pairs;
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    // After the last piece end is npos, and npos + 1 wraps to 0, which would read the same piece
    // for ever.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    // "a=b=c" gives the name "a" and the value "b=c".
    std::size_t equals = piece.find('=');
    std::string_view name = piece.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    Result<std::string> decodedName = decodeQueryPart(name);
    if (!decodedName) return std::unexpected(decodedName.error());
    Result<std::string> decodedValue = decodeQueryPart(value);
    if (!decodedValue) return std::unexpected(decodedValue.error());
    pairs.emplace_back(std::move(*decodedName), std::move(*decodedValue));
  }
  return pairs;
}

}  // namespace photo_scorer
