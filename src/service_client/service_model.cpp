#include <chrono>

#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// "/model" waits until the service has loaded its model, which takes well under a
// second for real models; a service silent this long is not answering.
constexpr std::chrono::seconds kModelReplyTimeout(60);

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

Result<std::optional<ModelReply>> fetchServiceModel(const std::string& host,
                                                    const std::string& port) {
  ServiceConnection connection(host, port, kModelReplyTimeout);
  auto reply = connection.get(kModelRoute);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 404) return std::nullopt;
  if (reply->status != 200) {
    return fail(joinHostPort(host, port) + " answers /model with status " +
                std::to_string(reply->status));
  }
  auto model = readModelReply(reply->body);
  if (!model) return std::unexpected(model.error());
  return std::optional<ModelReply>(std::move(*model));
}

std::optional<std::string> modelUnfit(const ModelReply& model) {
  std::string named = "the model '" + model.path + "' ";
  if (!model.loaded) return named + "could not be loaded" + because(model.problems);
  if (!model.fits) return named + "does not fit" + because(model.problems);
  return std::nullopt;
}

}  // namespace photo_scorer
