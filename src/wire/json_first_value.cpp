/*
 * Finds where the first JSON value of a body ends by counting brackets outside strings, so that
 * the reader can cut the body there before checking its syntax.
 */
#include "wire/json_first_value.h"

#include "wire/json_string.h"
#include "wire/wire.h"

namespace photo_scorer {

Result<FirstJsonValue> findFirstJsonValue(std::string_view body) {
  std::size_t pos = 0;
  while (pos < body.size() && isJsonSpace(body[pos])) ++pos;
  if (pos == body.size()) return fail("empty body");
  if (body.substr(pos).starts_with("null")) return FirstJsonValue{.isNull = true, .end = pos + 4};
  if (body[pos] != '{') return fail("the body is not a JSON object");

  const char* const end = body.data() + body.size();
  std::size_t depth = 0;
  for (const char* p = body.data() + pos; p < end; ++p) {
    switch (*p) {
      case '"':
        p = findClosingQuote(p + 1, end);
        if (p == nullptr) return fail("unexpected end of JSON input");
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        // Braces and brackets share one count, so `{"a":1]` also ends here. The count cannot drop
        // below zero: the scan starts on an opening brace and returns at zero.
        if (--depth == 0)
          return FirstJsonValue{.end = static_cast<std::size_t>(p + 1 - body.data())};
        break;
      default:
        break;
    }
  }
  return fail("unexpected end of JSON input");
}

}  // namespace photo_scorer
