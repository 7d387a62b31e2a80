#include "http/http.h"
#include "service/handlers.h"
#include "service/service.h"
#include "wire/wire.h"

namespace photo_scorer {

Error serveService(HttpListener& listener, Cache& cache, Scorer& scorer, const Options& options) {
  // Never destroyed: the handlers run on connection threads until the process ends.
  auto* mux = new RequestMux();
  mux->handle(kHealthRoute, handleHealth);
  mux->handle(kScoreRoute, ScoreHandler(serviceBackends(cache, options.cache, scorer)));
  mux->handle(kModelRoute, ModelHandler(scorer, options.applyOrientation));
  mux->handle(kShutdownRoute, handleShutdown);
  return listener.serve(
      *mux, kScoreBodyPadding,
      {.header = options.headerTimeout, .idle = options.idleTimeout, .io = options.ioTimeout});
}

}  // namespace photo_scorer
