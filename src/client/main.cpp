// photo-scorer-client: scores JPEG photos through a photo-scorer service, started by
// the client itself or already running, and lists them best first.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "client/http_connection.h"
#include "client/installed_files.h"
#include "client/options.h"
#include "client/photo_files.h"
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

// The service this client started, for the interrupt thread. The lock keeps the
// service alive while that thread stops it.
std::mutex startedServiceMutex;
ServiceProcess* startedService = nullptr;
std::atomic<bool> showingBar{false};
std::atomic<bool> interrupted{false};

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

std::string defaultCachePath() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/photo-scorer/scores.sqlite";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::string(home) + "/.cache/photo-scorer/scores.sqlite";
  }
  return "photo-scorer-scores.sqlite";
}

// Ctrl-C and termination are taken by this thread, not by whichever thread the
// kernel picks, so that the service the client started is stopped in order.
void watchInterrupts(sigset_t signals) {
  std::thread([signals] {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    interrupted.store(true);
    if (showingBar.load()) std::fputs("\r\x1b[K", stderr);
    std::lock_guard lock(startedServiceMutex);
    if (startedService != nullptr) startedService->stop();
    std::fprintf(stderr, "%s: interrupted\n", kName);
    std::fflush(stderr);
    _exit(128 + signal);
  }).detach();
}

Status checkHealth(const std::string& host, const std::string& port) {
  HttpConnection connection(host, port, kHealthTimeout);
  auto reply = connection.get("/health");
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200 || reply->body != "ok") {
    return fail(host + ":" + port + " does not answer like a photo-scorer service (status " +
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

void writeReport(std::vector<PhotoOutcome> outcomes, OutputFormat format,
                 const RunSummary& summary) {
  outcomes = reportOrder(std::move(outcomes));
  std::string summaryLine = formatSummary(summary) + "\n";
  switch (format) {
    case OutputFormat::kTable:
      std::fputs(formatTable(outcomes).c_str(), stdout);
      std::fputs(summaryLine.c_str(), stdout);
      break;
    // Standard output stays machine-readable; the summary is for the person watching.
    case OutputFormat::kCsv:
      std::fputs(formatCsv(outcomes).c_str(), stdout);
      std::fputs(summaryLine.c_str(), stderr);
      break;
    case OutputFormat::kJson:
      std::fputs(formatJson(outcomes, summary).c_str(), stdout);
      std::fputs(summaryLine.c_str(), stderr);
      break;
  }
  std::fflush(stdout);
}

// Writes the ratings into the photos' sidecars; false when one could not be written.
bool writeSidecars(const std::vector<PhotoOutcome>& outcomes,
                   const SidecarSettings& settings) {
  SidecarTally tally = writeRatingSidecars(outcomes, settings);
  for (const std::string& failure : tally.failures) complain(failure);
  std::fprintf(stderr, "%s\n", formatSidecarTally(tally).c_str());
  return tally.failures.empty();
}

int run(const ClientOptions& options) {
  auto started = std::chrono::steady_clock::now();
  auto photos = collectPhotos(options.paths);
  if (!photos) {
    complain(photos.error().message());
    return 1;
  }
  std::vector<PhotoOutcome> outcomes;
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
    if (auto healthy = checkHealth(settings.host, settings.port); !healthy) {
      complain(healthy.error().message());
      return 1;
    }

    RunCounters counters;
    Result<std::vector<PhotoOutcome>> scored;
    {
      bool terminal = isatty(STDERR_FILENO) == 1;
      showingBar.store(terminal);
      ProgressDisplay progress(counters, photos->size(), terminal, stderr);
      scored = scorePhotos(*photos, settings, counters);
    }
    showingBar.store(false);
    // Stopped before its log is read, so that every line it wrote is in.
    if (service) service->stop();
    if (!scored) complain(scored.error().message());
    if (service) relayServiceLog(*service);
    if (!scored) return 1;
    outcomes = std::move(*scored);
    for (PhotoOutcome& outcome : outcomes) {
      if (!outcome.failedInService || !service) continue;
      if (std::string reason = service->scoreErrorFor(photoId(outcome.path)); !reason.empty()) {
        outcome.error = std::move(reason);
      }
    }
  }

  bool sidecarsWritten = !options.xmp.enabled || writeSidecars(outcomes, options.xmp);

  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  RunSummary summary = summarize(outcomes, elapsed.count());
  writeReport(std::move(outcomes), options.format, summary);
  return summary.failed == 0 && sidecarsWritten ? 0 : 1;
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

  std::string cache = defaultCachePath();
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
  watchInterrupts(signals);
  return run(parsed->options);
}

}  // namespace photo_scorer

int main(int argc, char* argv[]) { return photo_scorer::runClient(argc, argv); }
