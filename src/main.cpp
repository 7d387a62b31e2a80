// Start-up of the photo-scorer service: options, cache, scorer, listener, serving.
//
// Every way out ends the process at once; nothing is closed, because each cache
// store is a transaction of its own and the system reclaims the rest.
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "cache/cache.h"
#include "common/common.h"
#include "http/http.h"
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

}  // namespace

int runService(int argc, char** argv) {
  keepFreedMemory();
  std::string_view programPath = argc > 0 ? argv[0] : "photo-scorer";
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = parseOptions(args, programPath);
  if (!options) {
    writeToStderr(options.error().text);
    std::_Exit(options.error().status);
  }
  // The fatal lines of start-up keep their wordings: scripts and tests match them.
  if (options->model.empty() || options->lib.empty() || options->cache.empty()) {
    logFatal("--model, --lib, and --cache are required");
  }

  // The cache and the scorer are never destroyed: the handlers use them on
  // connection threads until the process ends.
  Result<std::unique_ptr<Cache>> cache = NewCache(options->cache);
  if (!cache) logFatal("cache init: " + cache.error().message());
  Cache& scoreCache = *cache->release();

  Result<std::unique_ptr<Scorer>> scorer =
      NewScorer(options->lib, options->model, {.applyOrientation = options->applyOrientation});
  if (!scorer) logFatal("scorer init: " + scorer.error().message());
  Scorer& photoScorer = *scorer->release();

  Result<std::unique_ptr<HttpListener>> listener = HttpListener::listen(options->port);
  if (!listener) logFatal("listen: " + listener.error().message());
  logLine(listeningLine((*listener)->address()));

  logFatal(serveService(**listener, scoreCache, photoScorer).message());
}

}  // namespace photo_scorer

int main(int argc, char** argv) { return photo_scorer::runService(argc, argv); }
