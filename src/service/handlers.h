// The HTTP handlers of the service. Each holds what it works with, so that the
// service can be built with stand-ins for the cache and the scorer.
#pragma once

#include <string>
#include <utility>

#include "http/http.h"
#include "service/score_flow.h"
#include "wire/wire.h"

namespace photo_scorer {

class Cache;
class Scorer;
struct ModelDescription;

// "/health": 200, "Content-Type: text/plain", body "ok". The body is not read.
void handleHealth(ResponseWriter& writer, HttpRequest& request);

// "/score": reads the body as a "/score" request (400 "bad request" when it cannot
// be read) and answers 200, "Content-Type: application/json", with one result per
// photo, scored with the backends it holds, written as each part of the request is
// done. With
// "reasons=1" or "reasons=true" in the query each failed photo's result says why,
// in "error"; otherwise the reply has no "error" at all. Called on any number of
// connection threads at once.
class ScoreHandler {
 public:
  explicit ScoreHandler(ScoreBackends backends) : backends_(std::move(backends)) {}

  void operator()(ResponseWriter& writer, HttpRequest& request) const;

 private:
  ScoreBackends backends_;
};

// The service's own backends: `cache`, opened from `cachePath`, and `scorer`, which
// must outlive every request. A cache file opened again, or that cannot be, is
// logged with `cachePath`.
ScoreBackends serviceBackends(Cache& cache, std::string cachePath, Scorer& scorer);

// "/model": 200, "Content-Type: application/json", what the scorer's worker found
// of its model (encodeModelReply), once the worker has loaded it or failed to. The
// body is not read. Called on any number of connection threads at once.
class ModelHandler {
 public:
  ModelHandler(const Scorer& scorer, bool applyOrientation)
      : scorer_(&scorer), applyOrientation_(applyOrientation) {}

  void operator()(ResponseWriter& writer, HttpRequest& request) const;

 private:
  const Scorer* scorer_;
  bool applyOrientation_;
};

// The body of "/model" (writeModelReply) for `model`: "input" and "output" are the
// tensors of those names, or null when the model has none.
std::string encodeModelReply(const ModelDescription& model, bool applyOrientation);

// "/shutdown": 200 with an empty body; once that reply is handed to the socket the
// process ends at once with status 0, closing nothing.
void handleShutdown(ResponseWriter& writer, HttpRequest& request);


}  // namespace photo_scorer
