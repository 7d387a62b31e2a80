#include <simdjson.h>

#include <chrono>

#include "service_client/service_client.h"

namespace photo_scorer {

namespace {

// "/model" waits until the service has loaded its model, which takes well under a
// second for real models; a service silent this long is not answering.
constexpr std::chrono::seconds kModelReplyTimeout(60);

Error unreadable(simdjson::error_code code) {
  return Error(std::string("unreadable /model reply: ") + simdjson::error_message(code));
}

// ": REASON; REASON", or nothing when the service gave no reason.
std::string because(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) {
    text += text.empty() ? ": " : "; ";
    text += problem;
  }
  return text;
}

}  // namespace

Result<ServiceModel> parseModelReply(std::string_view body) {
  simdjson::padded_string padded(body);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (auto code = parser.iterate(padded).get(doc)) return std::unexpected(unreadable(code));
  simdjson::ondemand::object object;
  if (auto code = doc.get_object().get(object)) return std::unexpected(unreadable(code));

  ServiceModel model;
  std::string_view path;
  if (auto code = object.find_field_unordered("path").get_string().get(path)) {
    return std::unexpected(unreadable(code));
  }
  model.path = path;
  for (auto [name, flag] : {std::pair{"loaded", &model.loaded}, std::pair{"fits", &model.fits},
                            std::pair{"orientation", &model.orientation}}) {
    if (auto code = object.find_field_unordered(name).get_bool().get(*flag)) {
      return std::unexpected(unreadable(code));
    }
  }
  std::string_view sha256;
  if (auto code = object.find_field_unordered("sha256").get_string().get(sha256)) {
    if (code != simdjson::NO_SUCH_FIELD) return std::unexpected(unreadable(code));
  }
  model.sha256 = sha256;
  simdjson::ondemand::array problems;
  if (auto code = object.find_field_unordered("problems").get_array().get(problems)) {
    return std::unexpected(unreadable(code));
  }
  for (auto element : problems) {
    std::string_view problem;
    if (auto code = element.get_string().get(problem)) return std::unexpected(unreadable(code));
    model.problems.emplace_back(problem);
  }
  return model;
}

Result<std::optional<ServiceModel>> fetchServiceModel(const std::string& host,
                                                      const std::string& port) {
  ServiceConnection connection(host, port, kModelReplyTimeout);
  auto reply = connection.get("/model");
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 404) return std::nullopt;
  if (reply->status != 200) {
    return fail(joinHostPort(host, port) + " answers /model with status " +
                std::to_string(reply->status));
  }
  auto model = parseModelReply(reply->body);
  if (!model) return std::unexpected(model.error());
  return std::optional<ServiceModel>(std::move(*model));
}

std::optional<std::string> modelUnfit(const ServiceModel& model) {
  std::string named = "the model '" + model.path + "' ";
  if (!model.loaded) return named + "could not be loaded" + because(model.problems);
  if (!model.fits) return named + "does not fit" + because(model.problems);
  return std::nullopt;
}

}  // namespace photo_scorer
