// Reading a URL query ("a=1&b=x%20y") into its name=value pairs, in order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace photo_scorer {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Pairs are joined by "&"; empty pieces are skipped; a piece without "=" has an
// empty value. Names and values are percent-decoded, with "+" as a space. A "%"
// not followed by two hex digits fails with `invalid URL escape "%.."`.
Result<QueryPairs> parseUrlQuery(std::string_view query);

}  // namespace photo_scorer
