// The string fields of the objects of a reply, as the client reads them: copied
// out of the parser's buffer, and maybe missing. Each gives the parser's error,
// which the reader of the reply words as its own.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

namespace photo_scorer {

// The string field `name` of `object`.
simdjson::error_code readStringField(simdjson::ondemand::object& object, std::string_view name,
                                     std::string& text);

// The same for a field that may be missing, which leaves `text` as it was.
simdjson::error_code readOptionalStringField(simdjson::ondemand::object& object,
                                             std::string_view name, std::string& text);

}  // namespace photo_scorer
