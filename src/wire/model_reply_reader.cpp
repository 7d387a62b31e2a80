/*
 * Reads a model reply with simdjson's on-demand parser into a ModelReply. Fields are looked up by
 * name, so their order in the body does not matter, and those not asked for, such as the tensors,
 * are passed over. The first error ends the reading and is returned through unreadable, never a
 * half-filled reply.
 */
#include <simdjson.h>

#include <utility>

#include "wire/field_names.h"
#include "wire/reply_fields.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

std::unexpected<Error> unreadable(simdjson::error_code code) {
  return fail(std::string("unreadable /model reply: ") + simdjson::error_message(code));
}

}  // namespace

Result<ModelReply> readModelReply(std::string_view body) {
  // The parser reads beyond the end of its input, hence the padded copy; it must outlive the
  // document and the values taken from it.
  simdjson::padded_string padded(body);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (auto code = parser.iterate(padded).get(doc)) return unreadable(code);
  simdjson::ondemand::object object;
  if (auto code = doc.get_object().get(object)) return unreadable(code);

  ModelReply model;
  if (auto code = readStringField(object, kPathField, model.path)) return unreadable(code);
  for (auto [name, flag] :
       {std::pair{kLoadedField, &model.loaded}, std::pair{kFitsField, &model.fits},
        std::pair{kOrientationField, &model.orientation}}) {
    if (auto code = object.find_field_unordered(name).get_bool().get(*flag)) {
      return unreadable(code);
    }
  }
  // This field may be absent, which leaves the prefix empty, but a value of another type is still
  // an error.
  if (auto code = readOptionalStringField(object, kSha256Field, model.sha256Prefix)) {
    return unreadable(code);
  }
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
