/*
 * Fills in replies that the connection code sends only after the handler returns. Scoring hands
 * the parsed request to scorePhotos, with callbacks over the process-wide cache and scorer, which
 * must be set by then. The result goes out as JSON.
 */
#include "shell/handlers.h"

#include <cstdlib>

#include "shell/json_reader.h"
#include "shell/json_writer.h"
#include "shell/score_flow.h"

void handleHealth(ResponseWriter& writer, HttpRequest&) {
  writer.setHeader("Content-Type", "text/plain");
  writer.write("ok");
}

void handleScore(ResponseWriter& writer, HttpRequest& request) {
  Result<std::string_view> body = request.readBody();
  // A failed read and an unreadable body get the same 400. The parsed texts may point into the
  // body.
  Result<ScoreRequest> scoreRequest =
      body ? readScoreRequest(*body) : Result<ScoreRequest>(std::unexpected(body.error()));
  if (!scoreRequest) {
    writeError(writer, "bad request", 400);
    return;
  }
  ScoreBackends backends{
      .lookup = [](std::string_view id,
                   std::int64_t fileMtime) { return processCache->Get(id, fileMtime); },
      .store = [](std::string_view id, std::int64_t fileMtime,
                  float score) { return processCache->Set(id, fileMtime, score); },
      .score = [](std::span<const std::uint8_t> jpeg) { return processScorer->Score(jpeg); },
      .clientGone = [&request] { return request.clientGone(); },
  };
  writeJSON(writer, scorePhotos(*scoreRequest, backends));
}

void handleShutdown(ResponseWriter& writer, HttpRequest&) {
  writer.writeHeader(200);
  // Exiting here directly would end the process before the reply is sent.
  writer.afterReplySent([] { std::_Exit(0); });
}

void writeJSON(ResponseWriter& writer, const ScoreResponse& response) {
  writer.setHeader("Content-Type", "application/json");
  writer.write(encodeScoreResponse(response));
}
