// Start-up of the photo-scorer service: options, cache, scorer, listener, serving.
// With -require-model the scorer comes first and its model must load and fit
// before the cache is opened.
//
// Every way out ends the process at once; nothing is closed, because each cache
// store is a transaction of its own and the system reclaims the rest.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache.h"
#include "common/common.h"
#include "http/http.h"
#include "platform/platform.h"
#include "scorer/scorer.h"
#include "service/service.h"

namespace photo_scorer {

namespace {

// Option messages and the usage text are plain text, not log lines.
void writeToStderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Loads ONNX Runtime and starts the scorer's worker on the model. Never destroyed:
// the handlers use it on connection threads until the process ends.
Scorer& startScorer(const Options& options) {
  Result<std::unique_ptr<Scorer>> scorer =
      NewScorer(options.lib, options.model, {.applyOrientation = options.applyOrientation});
  if (!scorer) logFatal(kScorerInitFailed + scorer.error().message());
  return *scorer->release();
}

// Waits for the worker's check of the model; ends start-up unless the model loaded
// and fits.
void requireFittingModel(const Scorer& scorer) {
  const ModelDescription& model = scorer.model();
  if (!model.loaded) logFatal(modelDoesNotLoadLine(model.problems.front()));
  if (!model.fits()) logFatal(modelDoesNotFitLine(model.problems));
}

}  // namespace

int runService(int argc, char** argv) {
  // A caller may read the listening line and close its end of standard error: a log
  // line that cannot be written is then dropped, never the end of the service.
  ignoreBrokenPipe();
  writeStandardStreamsAsBytes();
  showUtf8OnConsole();
  // Connections, the cache and the model draw on one limit of open files.
  raiseOpenFileLimit();
  keepFreedMemory();
  const std::vector<std::string> arguments = programArguments(argc, argv);
  std::string_view programPath =
      arguments.empty() ? std::string_view("photo-scorer") : std::string_view(arguments.front());
  std::vector<std::string_view> args(arguments.begin() + (arguments.empty() ? 0 : 1),
                                     arguments.end());
  auto options = parseOptions(args, programPath);
  if (!options) {
    writeToStderr(options.error().text);
    std::_Exit(options.error().status);
  }
  if (options->model.empty() || options->lib.empty() || options->cache.empty()) {
    logFatal(kRequiredOptionsMissing);
  }

  // A model that must fit is checked before the cache is touched; the same worker
  // then serves it.
  Scorer* requiredScorer = nullptr;
  if (options->requireModel) {
    requiredScorer = &startScorer(*options);
    requireFittingModel(*requiredScorer);
  }

  // The cache and the scorer are never destroyed: the handlers use them on
  // connection threads until the process ends.
  Result<std::unique_ptr<Cache>> cache = NewCache(options->cache);
  if (!cache) logFatal(kCacheInitFailed + cache.error().message());
  Cache& scoreCache = *cache->release();

  Scorer& photoScorer = requiredScorer != nullptr ? *requiredScorer : startScorer(*options);

  Result<std::unique_ptr<HttpListener>> listener = HttpListener::listen(options->port);
  if (!listener) logFatal(kListenFailed + listener.error().message());
  logLine(listeningLine((*listener)->address()));

  logFatal(serveService(**listener, scoreCache, photoScorer, *options).message());
}

}  // namespace photo_scorer

int main(int argc, char** argv) { return photo_scorer::runService(argc, argv); }
