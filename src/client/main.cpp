// photo-scorer-client: scores JPEG photos through a photo-scorer service, started by
// the client itself or already running, and lists them best first.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "client/http_connection.h"
#include "client/model_cache.h"
#include "client/model_check.h"
#include "client/installed_files.h"
#include "client/options.h"
#include "client/photo_files.h"
#include "client/photo_selection.h"
#include "client/progress.h"
#include "client/rating_sidecars.h"
#include "client/report.h"
#include "client/scoring_run.h"
#include "client/service_process.h"
#include "common/log_lines.h"

namespace photo_scorer {

namespace {

constexpr const char* kName = "photo-scorer-client";
// A service answers "/health" at once; whatever stays silent longer is not one.
constexpr std::chrono::seconds kHealthTimeout(10);
// The service logs why it failed a photo before it replies; the line may reach the
// client a moment after the reply.
constexpr std::chrono::milliseconds kScoreErrorWait(2000);

// The service this client started, for the interrupt thread. The lock keeps the
// service alive while that thread stops it.
std::mutex startedServiceMutex;
ServiceProcess* startedService = nullptr;
std::atomic<bool> showingBar{false};
std::atomic<bool> interrupted{false};

// While photos are being scored, a first Ctrl-C (or other ending signal) lets the
// requests in flight finish, so that the scores made so far are listed; at any other
// time, or at a second signal, the client stops at once.
std::atomic<bool> scoring{false};
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

// Publishes a started service to the interrupt thread for as long as it lives.
class StartedServiceLink {
 public:
  explicit StartedServiceLink(ServiceProcess* service) {
    std::lock_guard lock(startedServiceMutex);
    startedService = service;
  }
  ~StartedServiceLink() {
    std::lock_guard lock(startedServiceMutex);
    startedService = nullptr;
  }
  StartedServiceLink(const StartedServiceLink&) = delete;
  StartedServiceLink& operator=(const StartedServiceLink&) = delete;
};

void complain(const std::string& message) {
  // Once interrupted, the failures that stopping the service causes are no news:
  // this thread waits for the interrupt thread to end the process.
  if (interrupted.load()) {
    for (;;) pause();
  }
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
}

// The folder of the default score caches, one per model.
std::string defaultCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/photo-scorer";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.cache/photo-scorer";
  return "photo-scorer-cache";
}

// Ctrl-C and termination are taken by this thread, not by whichever thread the
// kernel picks, so that the service the client started is stopped in order.
void watchInterrupts(sigset_t signals) {
  std::thread([signals] {
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) return;
      if (scoring.load() && !stopRequested.exchange(true)) {
        stopSignal.store(signal);
        if (showingBar.load()) std::fputs("\r\x1b[K", stderr);
        std::fprintf(stderr,
                     "%s: stopping once the photos in flight are scored "
                     "(interrupt again to stop at once)\n",
                     kName);
        std::fflush(stderr);
        continue;
      }
      interrupted.store(true);
      if (showingBar.load()) std::fputs("\r\x1b[K", stderr);
      std::lock_guard lock(startedServiceMutex);
      if (startedService != nullptr) startedService->stop();
      std::fprintf(stderr, "%s: interrupted\n", kName);
      std::fflush(stderr);
      _exit(128 + signal);
    }
  }).detach();
}

Status checkHealth(const std::string& host, const std::string& port) {
  HttpConnection connection(host, port, kHealthTimeout);
  auto reply = connection.get("/health");
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200 || reply->body != "ok") {
    return fail(joinHostPort(host, port) +
                " does not answer like a photo-scorer service (status " +
                std::to_string(reply->status) + ")");
  }
  return {};
}

// Service lines worth showing the user: all but the address and the per-photo
// errors, which the report already shows.
void relayServiceLog(const ServiceProcess& service) {
  for (const std::string& message : service.logMessages()) {
    if (message.starts_with(kListeningOn) || message.starts_with(kScoreErrorFor)) continue;
    complain("service: " + message);
  }
}

// Starts the client's own service and waits until it listens; returns its address.
Result<std::string> startOwnService(const ClientOptions& options,
                                    std::unique_ptr<ServiceProcess>& service,
                                    std::optional<StartedServiceLink>& link) {
  auto launched = ServiceProcess::launch(
      ServiceSettings{serviceBinaryBesideClient(), options.model, options.lib, options.cache});
  if (!launched) return std::unexpected(launched.error());
  service = std::move(*launched);
  link.emplace(service.get());
  if (auto listening = service->waitUntilListening(); !listening) {
    return std::unexpected(listening.error());
  }
  return service->address();
}

// Why the output file could not be written, from errno.
std::string cannotWrite(const std::string& path) {
  return "cannot write '" + path + "': " + std::strerror(errno);
}

// Writes the list to `out` and the summary line after it: on standard output below
// a table written there, otherwise on standard error, so that CSV, JSON and a file
// hold the list alone.
Status writeReport(std::vector<PhotoOutcome> outcomes, const ClientOptions& options,
                   const RunSummary& summary, std::FILE* out) {
  outcomes = selectPhotos(
      reportOrder(std::move(outcomes)), PhotoSelection{options.minScore, options.top});
  std::string summaryLine = formatSummary(summary) + "\n";
  std::string list;
  switch (options.format) {
    case OutputFormat::kTable:
      list = formatTable(outcomes);
      break;
    case OutputFormat::kCsv:
      list = formatCsv(outcomes);
      break;
    case OutputFormat::kJson:
      list = formatJson(outcomes, summary);
      break;
  }
  bool summaryBelow = options.format == OutputFormat::kTable && out == stdout;
  if (summaryBelow) list += summaryLine;
  std::fputs(list.c_str(), out);
  // A reader of standard output that goes away early (head) is no failure of the run;
  // a file that could not be written is.
  if ((std::fflush(out) != 0 || std::ferror(out)) && out != stdout) {
    return fail(cannotWrite(options.outputFile));
  }
  if (!summaryBelow) std::fputs(summaryLine.c_str(), stderr);
  return {};
}

// Shows each photo by its path below the folder named on the command line.
void showRelativePaths(std::vector<PhotoOutcome>& outcomes, const std::vector<PhotoFile>& photos) {
  std::unordered_map<std::string, std::string> relative;
  for (const PhotoFile& photo : photos) relative.emplace(photo.path, photo.relativePath);
  for (PhotoOutcome& outcome : outcomes) outcome.path = relative[outcome.path];
}

// Why the run stopped early: the model the service was started with did not load.
std::string noModelMessage(const ClientOptions& options, std::size_t failed) {
  return "stopped after " + std::to_string(failed) +
         " photos: the service has no model session, so every photo fails. The model '" +
         options.model + "' could not be loaded; the service's log above says why";
}

int checkModelFile(const ClientOptions& options) {
  auto check = checkModel(options.checkModel, options.lib);
  if (!check) {
    complain(check.error().message());
    return 1;
  }
  std::fputs(check->report.c_str(), stdout);
  std::fflush(stdout);
  return check->fits ? 0 : 1;
}

// Writes the ratings into the photos' sidecars; false when one could not be written.
bool writeSidecars(const std::vector<PhotoOutcome>& outcomes,
                   const SidecarSettings& settings) {
  SidecarTally tally = writeRatingSidecars(outcomes, settings);
  for (const std::string& failure : tally.failures) complain(failure);
  std::fprintf(stderr, "%s\n", formatSidecarTally(tally).c_str());
  return tally.failures.empty();
}

int run(ClientOptions options) {
  auto started = std::chrono::steady_clock::now();
  if (options.server.empty() && !options.cacheGiven) {
    auto cache = modelCachePath(defaultCacheFolder(), options.model);
    if (!cache) {
      complain(cache.error().message());
      return 1;
    }
    options.cache = *cache;
  }
  std::FILE* out = stdout;
  if (!options.outputFile.empty()) {
    out = std::fopen(options.outputFile.c_str(), "w");
    if (out == nullptr) {
      complain(cannotWrite(options.outputFile));
      return 1;
    }
  }
  // Folders that cannot be searched are skipped and make the run fail at its end,
  // as with find.
  std::size_t searchProblems = 0;
  PhotoSearch search;
  search.followLinks = options.followLinks;
  search.reportProblem = [&](const std::string& problem) {
    ++searchProblems;
    complain(problem);
  };
  auto photos = collectPhotos(options.paths, search);
  if (!photos) {
    complain(photos.error().message());
    return 1;
  }
  std::vector<PhotoOutcome> outcomes;
  RunEnd end = RunEnd::kComplete;
  if (photos->empty()) {
    complain("no JPEG photos found");
  } else {
    std::unique_ptr<ServiceProcess> service;
    std::optional<StartedServiceLink> serviceLink;
    auto address = options.server.empty() ? startOwnService(options, service, serviceLink)
                                          : Result<std::string>(options.server);
    if (!address) {
      complain(address.error().message());
      return 1;
    }
    auto hostPort = splitHostPort(*address);
    if (!hostPort) {
      complain(hostPort.error().message());
      return 1;
    }
    RunSettings settings;
    settings.host = hostPort->first;
    settings.port = hostPort->second;
    settings.batch = options.batch;
    settings.jobs = options.jobs;
    settings.stopRequested = &stopRequested;
    if (service) {
      settings.serviceReason = [&service](const std::string& id) {
        return service->awaitScoreErrorFor(id, kScoreErrorWait);
      };
    }
    if (auto healthy = checkHealth(settings.host, settings.port); !healthy) {
      complain(healthy.error().message());
      return 1;
    }

    RunCounters counters;
    Result<RunResult> scored;
    {
      bool terminal = isatty(STDERR_FILENO) == 1;
      showingBar.store(terminal);
      ProgressDisplay progress(counters, photos->size(), terminal, stderr);
      scoring.store(true);
      scored = scorePhotos(*photos, settings, counters);
      scoring.store(false);
    }
    showingBar.store(false);
    // Stopped before its log is read, so that every line it wrote is in.
    if (service) service->stop();
    if (!scored) complain(scored.error().message());
    if (service) relayServiceLog(*service);
    if (!scored) return 1;
    outcomes = std::move(scored->outcomes);
    end = scored->end;
    for (PhotoOutcome& outcome : outcomes) {
      if (!outcome.failedInService || !service) continue;
      if (std::string reason = service->scoreErrorFor(photoId(outcome.path)); !reason.empty()) {
        outcome.error = std::move(reason);
      }
    }
  }
  // Sidecars go beside the photos, so they are written before paths are shown relative.
  bool sidecarsWritten = !options.xmp.enabled || writeSidecars(outcomes, options.xmp);
  if (options.relativePaths) showRelativePaths(outcomes, *photos);

  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  RunSummary summary = summarize(outcomes, elapsed.count());
  Status written = writeReport(std::move(outcomes), options, summary, out);
  if (out != stdout && std::fclose(out) != 0 && written) {
    written = fail(cannotWrite(options.outputFile));
  }
  if (!written) {
    complain(written.error().message());
    return 1;
  }
  if (end == RunEnd::kNoModel) {
    complain(noModelMessage(options, summary.failed));
    return 1;
  }
  if (stopRequested.load()) {
    complain("interrupted");
    return 128 + stopSignal.load();
  }
  return summary.failed == 0 && searchProblems == 0 && sidecarsWritten ? 0 : 1;
}

}  // namespace

int runClient(int argc, char* argv[]) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // Blocked before any thread exists, so every thread inherits the mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A reader that goes away (a pipe into head) is a write error, not a kill.
  signal(SIGPIPE, SIG_IGN);

  // Replaced by the cache of the model once the model is known.
  std::string cache = defaultCacheFolder() + "/scores-HASH.sqlite";
  std::string lib = installedOrtLibrary();
  auto parsed = parseCommandLine(
      argc, argv, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), cache, lib);
  if (!parsed) {
    complain(parsed.error().message());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kName);
    return 2;
  }
  if (parsed->helpRequested) {
    std::fputs(usageText(kName, cache, lib).c_str(), stdout);
    return 0;
  }
  if (parsed->versionRequested) {
    std::printf("%s %s\n", kName, PHOTO_SCORER_VERSION);
    return 0;
  }
  watchInterrupts(signals);
  if (!parsed->options.checkModel.empty()) return checkModelFile(parsed->options);
  return run(std::move(parsed->options));
}

}  // namespace photo_scorer

int main(int argc, char* argv[]) { return photo_scorer::runClient(argc, argv); }
