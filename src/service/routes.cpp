#include "service/service.h"

#include "http/http.h"
#include "service/handlers.h"
#include "wire/wire.h"

namespace photo_scorer {

Error serveService(HttpListener& listener, Cache& cache, Scorer& scorer, const Options& options) {
  // Never destroyed: the handlers run on connection threads until the process ends.
  auto* mux = new RequestMux();
  mux->handle("/health", handleHealth);
  mux->handle("/score", ScoreHandler(serviceBackends(cache, options.cache, scorer)));
  mux->handle("/model", ModelHandler(scorer, options.applyOrientation));
  mux->handle("/shutdown", handleShutdown);
  return listener.serve(
      *mux, kScoreBodyPadding,
      {.header = options.headerTimeout, .idle = options.idleTimeout, .io = options.ioTimeout});
}

}  // namespace photo_scorer
