#include "service/handlers.h"

#include <cstdlib>

#include "cache/cache.h"
#include "scorer/scorer.h"
#include "wire/wire.h"

namespace photo_scorer {

void handleHealth(ResponseWriter& writer, HttpRequest&) {
  writer.setHeader("Content-Type", "text/plain");
  writer.write("ok");  // kept wording: clients check it to know the service
}

void ScoreHandler::operator()(ResponseWriter& writer, HttpRequest& request) const {
  Result<std::string_view> body = request.readBody();
  Result<ScoreRequest> scoreRequest =
      body ? readScoreRequest(*body) : Result<ScoreRequest>(std::unexpected(body.error()));
  if (!scoreRequest) {
    writeError(writer, "bad request", 400);  // kept wording: clients match it
    return;
  }
  ScoreBackends backends = backends_;
  backends.clientGone = [&request] { return request.clientGone(); };
  writeJSON(writer, scorePhotos(*scoreRequest, backends));
}

ScoreBackends serviceBackends(Cache& cache, Scorer& scorer) {
  return {
      .lookup = [&cache](std::string_view id,
                         std::int64_t fileMtime) { return cache.Get(id, fileMtime); },
      .store = [&cache](std::string_view id, std::int64_t fileMtime,
                        float score) { return cache.Set(id, fileMtime, score); },
      .scoreInOrder =
          [&scorer](std::vector<std::span<const std::uint8_t>> jpegs) -> ScoreBackends::NextScore {
        return [scores = scorer.scoreInOrder(std::move(jpegs))] { return scores->next(); };
      },
  };
}

void handleShutdown(ResponseWriter& writer, HttpRequest&) {
  writer.writeHeader(200);
  writer.afterReplySent([] { std::_Exit(0); });
}

void writeJSON(ResponseWriter& writer, const ScoreResponse& response) {
  writer.setHeader("Content-Type", "application/json");
  writer.write(encodeScoreResponse(response));
}

}  // namespace photo_scorer
