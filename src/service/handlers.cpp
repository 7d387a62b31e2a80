/*
 * Answers the health, score and shutdown requests, and binds the cache and the scorer to the
 * callbacks that scoring works through. A score request is opened from its body before anything is
 * written, because a refusal needs its own status. After that each result passes through the
 * encoder straight to the writer, so the reply grows while photos are still being scored.
 */
#include "service/handlers.h"

#include <cstdlib>

#include "cache/cache.h"
#include "common/common.h"
#include "scorer/scorer.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// Whether the query asks for failure reasons: its last "reasons" is "1" or
// "true". A query that cannot be read asks for nothing, so its reply keeps the
// form without reasons.
FailureReasons reasonsAskedIn(std::string_view rawQuery) {
  Result<QueryPairs> pairs = parseUrlQuery(rawQuery);
  FailureReasons reasons = FailureReasons::kLeftOut;
  if (!pairs) return reasons;
  for (const auto& [name, value] : *pairs) {
    if (name != "reasons") continue;
    // No break here, so a later pair overrides an earlier one: "reasons=1&reasons=0" ends as
    // kLeftOut.
    reasons = value == "1" || value == "true" ? FailureReasons::kWritten : FailureReasons::kLeftOut;
  }
  return reasons;
}

}  // namespace

void handleHealth(ResponseWriter& writer, HttpRequest&) {
  writer.setHeader("Content-Type", "text/plain");
  writer.write(kHealthReply);
}

void ScoreHandler::operator()(ResponseWriter& writer, HttpRequest& request) const {
  Result<std::string_view> body = request.readBody();
  // A body that could not be read is carried on as a reader error, so it ends in the same 400 as a
  // body that does not parse.
  Result<ScoreRequestReader> reader = body ? ScoreRequestReader::open(*body)
                                           : Result<ScoreRequestReader>(std::unexpected(body.error()));
  if (!reader) {
    writeError(writer, kBadScoreRequestReply, 400);
    return;
  }
  // A copy for this request alone: clientGone refers to `request`, and other threads may be using
  // backends_ at the same time.
  ScoreBackends backends = backends_;
  backends.clientGone = [&request] { return request.clientGone(); };
  writer.setHeader("Content-Type", "application/json");
  // From here on the status is settled, so a photo that fails can be told only in its own result.
  writer.writeHeader(200);
  ScoreReplyEncoder encoder(reasonsAskedIn(request.target().rawQuery),
                            [&writer](std::string_view bytes) { writer.write(bytes); });
  scoreRequest(*reader, backends, [&encoder](const ScoreResult& result) { encoder.add(result); });
  encoder.finish();
}

ScoreBackends serviceBackends(Cache& cache, std::string cachePath, Scorer& scorer) {
  return {
      .openLookups =
          [&cache] {
            // Each call makes a lookups object of its own, which the returned closure owns and
            // keeps alive for as long as it is used.
            return ScoreBackends::Lookup(
                [lookups = cache.lookups()](std::string_view id, std::int64_t fileMtime) mutable {
                  return lookups.get(id, fileMtime);
                });
          },
      .store = [&cache](std::string_view id, std::int64_t fileMtime,
                        float score) { return cache.Set(id, fileMtime, score); },
      .reopenReplacedCache =
          [&cache, cachePath = std::move(cachePath)] {
            // Three outcomes: an error is logged, true is logged as a reopening, and false,
            // nothing replaced, stays silent.
            Result<bool> reopened = cache.reopenIfReplaced();
            if (!reopened) {
              logLine(cacheReopenFailedLine(cachePath, reopened.error().message()));
            } else if (*reopened) {
              logLine(cacheReopenedLine(cachePath));
            }
          },
      .scoreInOrder =
          [&scorer](std::vector<std::span<const std::uint8_t>> jpegs) -> ScoreBackends::NextScore {
        return [scores = scorer.scoreInOrder(std::move(jpegs))] { return scores->next(); };
      },
  };
}

void handleShutdown(ResponseWriter& writer, HttpRequest&) {
  writer.writeHeader(200);
  // _Exit runs no destructors and no atexit handlers, so it does not wait for threads still at
  // work. Called directly in the handler, it would end the process before the reply had gone out.
  writer.afterReplySent([] { std::_Exit(0); });
}


}  // namespace photo_scorer
