/*
 * Turns a reply body into a list of scores in one forward pass over its results array, copying
 * each object's fields into a RemoteScore before moving to the next. The first error ends the read
 * with a message and no partial list. The number of results is compared with the expected one only
 * after the walk.
 */
#include <simdjson.h>

#include <charconv>
#include <vector>

#include "wire/field_names.h"
#include "wire/reply_fields.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

using simdjson::ondemand::value;

// The score as the float the service wrote: its text is the shortest decimal that
// reads back as that float, so it is read as a float directly, never via a double.
Result<float> readScore(value number) {
  // Untrimmed, the token of `5.3 ,` would keep its space and fail the end check below.
  const std::string_view token = trimJsonSpaceAtEnd(number.raw_json_token());
  float score = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), score);
  // The number must fill the whole token: `"7"` fails at its quotation mark, and `1x` stops one
  // character early.
  if (ec != std::errc() || end != token.data() + token.size()) {
    return fail("score is not a number: " + std::string(token));
  }
  return score;
}

}  // namespace

Result<std::vector<RemoteScore>> readScoreReply(std::string_view body, std::size_t expectedCount) {
  // The caller promises no readable bytes after `body`, so the parser gets a padded copy.
  simdjson::padded_string padded(body);
  simdjson::ondemand::parser parser;
  std::vector<RemoteScore> scores;
  scores.reserve(expectedCount);
  auto unreadable = [](simdjson::error_code code) {
    return fail(std::string("unreadable reply: ") + simdjson::error_message(code));
  };
  simdjson::ondemand::document doc;
  if (auto code = parser.iterate(padded).get(doc)) return unreadable(code);
  simdjson::ondemand::array results;
  if (auto code = doc[kResultsField].get_array().get(results)) return unreadable(code);
  for (auto element : results) {
    simdjson::ondemand::object object;
    if (auto code = element.get_object().get(object)) return unreadable(code);
    RemoteScore score;
    if (auto code = readStringField(object, kIdField, score.id)) return unreadable(code);
    value number;
    if (auto code = object.find_field_unordered(kScoreField).get(number)) return unreadable(code);
    // Read before the next lookup, which moves the parser on past this value.
    auto parsed = readScore(number);
    if (!parsed) return fail("unreadable reply: " + parsed.error().message());
    score.score = *parsed;
    if (auto code = object.find_field_unordered(kCachedField).get_bool().get(score.cached)) {
      return unreadable(code);
    }
    if (auto code = readOptionalStringField(object, kErrorField, score.error)) {
      return unreadable(code);
    }
    scores.push_back(std::move(score));
  }
  // Both too few and too many results are refused, so callers may index the list up to
  // `expectedCount`.
  if (scores.size() != expectedCount) {
    return fail("the reply holds " + std::to_string(scores.size()) + " results for " +
                std::to_string(expectedCount) + " photos");
  }
  return scores;
}

}  // namespace photo_scorer
