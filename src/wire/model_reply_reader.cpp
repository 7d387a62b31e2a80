#include <simdjson.h>

#include <utility>

#include "wire/field_names.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

std::unexpected<Error> unreadable(simdjson::error_code code) {
  return fail(std::string("unreadable /model reply: ") + simdjson::error_message(code));
}

}  // namespace

Result<ModelReply> readModelReply(std::string_view body) {
  simdjson::padded_string padded(body);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (auto code = parser.iterate(padded).get(doc)) return unreadable(code);
  simdjson::ondemand::object object;
  if (auto code = doc.get_object().get(object)) return unreadable(code);

  ModelReply model;
  std::string_view path;
  if (auto code = object.find_field_unordered(kPathField).get_string().get(path)) {
    return unreadable(code);
  }
  model.path = path;
  for (auto [name, flag] :
       {std::pair{kLoadedField, &model.loaded}, std::pair{kFitsField, &model.fits},
        std::pair{kOrientationField, &model.orientation}}) {
    if (auto code = object.find_field_unordered(name).get_bool().get(*flag)) {
      return unreadable(code);
    }
  }
  std::string_view sha256Prefix;
  if (auto code = object.find_field_unordered(kSha256Field).get_string().get(sha256Prefix)) {
    if (code != simdjson::NO_SUCH_FIELD) return unreadable(code);
  }
  model.sha256Prefix = sha256Prefix;
  simdjson::ondemand::array problems;
  if (auto code = object.find_field_unordered(kProblemsField).get_array().get(problems)) {
    return unreadable(code);
  }
  for (auto element : problems) {
    std::string_view problem;
    if (auto code = element.get_string().get(problem)) return unreadable(code);
    model.problems.emplace_back(problem);
  }
  return model;
}

}  // namespace photo_scorer
