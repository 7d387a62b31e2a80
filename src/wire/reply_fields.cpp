/*
 * Looks string fields up by name in a parsed object and copies their text out, the optional lookup
 * being the required one with absence forgiven.
 */
#include "wire/reply_fields.h"

namespace photo_scorer {

simdjson::error_code readStringField(simdjson::ondemand::object& object, std::string_view name,
                                     std::string& text) {
  std::string_view value;
  if (auto code = object.find_field_unordered(name).get_string().get(value)) return code;
  text = value;
  return simdjson::SUCCESS;
}

simdjson::error_code readOptionalStringField(simdjson::ondemand::object& object,
                                             std::string_view name, std::string& text) {
  const simdjson::error_code code = readStringField(object, name, text);
  // Only absence is forgiven: a null or a number still gives its error.
  return code == simdjson::NO_SUCH_FIELD ? simdjson::SUCCESS : code;
}

}  // namespace photo_scorer
