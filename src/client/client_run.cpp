#include "client/client_run.h"

#include <unistd.h>

#include <utility>

#include "client/installed_files.h"
#include "client/model_check.h"
#include "client/progress.h"
#include "client/prune_command.h"
#include "client/run_listing.h"
#include "common/common.h"
#include "metadata/metadata.h"
#include "photos/photos.h"
#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A service answers "/health" at once; whatever stays silent longer is not one.
constexpr std::chrono::seconds kHealthTimeout(10);
// The same for the user service, which is only looked for: a port held by something
// else costs the run no more than this.
constexpr std::chrono::seconds kUserServiceTimeout(2);

Status checkHealth(const std::string& host, const std::string& port,
                   std::chrono::seconds timeout = kHealthTimeout) {
  ServiceConnection connection(host, port, timeout);
  auto reply = connection.get(kHealthRoute);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200 || reply->body != kHealthReply) {
    return fail(joinHostPort(host, port) + " does not answer like a photo-scorer service (status " +
                std::to_string(reply->status) + ")");
  }
  return {};
}

}  // namespace

ClientRun::ClientRun(ClientOptions options, std::vector<int> interruptSignals)
    : options_(std::move(options)),
      signals_(std::move(interruptSignals), [this](int signal) { onSignal(signal); }) {}

ClientRun::~ClientRun() {
  // Stopped while signals are still taken, so that a Ctrl-C meanwhile ends the
  // process at once.
  if (service_) service_->stop();
  if (out_ != stdout) std::fclose(out_);
}

int ClientRun::execute() {
  if (!options_.checkModel.empty()) return checkModelFile();
  if (options_.prune) {
    if (Status chosen = chooseCache(); !chosen) {
      complain(chosen.error().message());
      return 1;
    }
    return pruneCacheOfDeletedPhotos(options_,
                                     [this](const std::string& message) { complain(message); });
  }
  started_ = std::chrono::steady_clock::now();
  for (Status (ClientRun::*step)() : {&ClientRun::chooseService, &ClientRun::chooseCache,
                                      &ClientRun::openOutput, &ClientRun::findPhotos}) {
    if (Status done = (this->*step)(); !done) {
      complain(done.error().message());
      return 1;
    }
  }
  if (photos_.empty()) {
    complain("no JPEG photos found");
  } else if (!scoreFoundPhotos()) {
    return 1;
  }
  return listAndEnd();
}

int ClientRun::checkModelFile() {
  auto check = checkModel(options_.checkModel, options_.lib);
  if (!check) {
    complain(check.error().message());
    return 1;
  }
  std::fputs(check->report.c_str(), stdout);
  std::fflush(stdout);
  return check->fits ? 0 : 1;
}

// An installed client whose command line named no service uses the user service when
// one answers on its port, and otherwise starts one of its own with the installed
// model.
Status ClientRun::chooseService() {
  if (!options_.tryUserService) return {};
  std::string address = userServiceAddress();
  auto hostPort = splitHostPort(address);
  if (!hostPort || !checkHealth(hostPort->first, hostPort->second, kUserServiceTimeout)) {
    return {};
  }
  options_.server = address;
  options_.model.clear();
  options_.lib.clear();
  usingUserService_ = true;
  return {};
}

// A service the client starts keeps its scores in the cache of its model, unless
// --cache names one.
Status ClientRun::chooseCache() {
  if (!options_.server.empty() || options_.cacheGiven) return {};
  auto cache = modelScoreFilePath(defaultCacheFolder(), options_.model);
  if (!cache) return std::unexpected(cache.error());
  options_.cache = *cache;
  return {};
}

Status ClientRun::openOutput() {
  if (options_.outputFile.empty()) return {};
  std::FILE* file = openOutputFile(options_.outputFile);
  if (file == nullptr) return fail(cannotWrite(options_.outputFile));
  out_ = file;
  return {};
}

Status ClientRun::findPhotos() {
  PhotoSearch search;
  search.followLinks = options_.followLinks;
  search.reportProblem = [this](const std::string& problem) {
    ++searchProblems_;
    complain(problem);
  };
  auto photos = collectPhotos(options_.paths, search);
  if (!photos) return std::unexpected(photos.error());
  photos_ = std::move(*photos);
  return {};
}

// Scores the photos found and keeps their outcomes; false, once what went wrong is
// said, when the run cannot go on.
bool ClientRun::scoreFoundPhotos() {
  auto settings = reachService();
  if (!settings) {
    complain(settings.error().message());
    return false;
  }
  RunResult scored = scoreWithProgress(*settings);
  // Stopped before its log is read, so that every line it wrote is in.
  if (service_) service_->stop();
  // Its stores were all made, each in its own transaction: a failure to close, like
  // a failed store, costs the run nothing.
  if (ownCache_) ownCache_->Close();
  relayServiceLog();
  outcomes_ = std::move(scored.outcomes);
  end_ = scored.end;
  return true;
}

// How to score through the service, started here or named by --server, once it has
// answered like a photo-scorer service.
Result<RunSettings> ClientRun::reachService() {
  auto address = options_.server.empty() ? startOwnService() : Result<std::string>(options_.server);
  if (!address) return std::unexpected(address.error());
  auto hostPort = splitHostPort(*address);
  if (!hostPort) return std::unexpected(hostPort.error());
  RunSettings settings;
  settings.host = hostPort->first;
  settings.port = hostPort->second;
  settings.batch = options_.batch;
  settings.jobs = options_.jobs;
  settings.stopRequested = &stopRequested_;
  // Only the client's own service has a model file the client can name.
  settings.endWhenNoModel = service_ != nullptr;
  if (auto healthy = checkHealth(settings.host, settings.port); !healthy) {
    return std::unexpected(healthy.error());
  }
  auto model = checkServiceModel(settings.host, settings.port);
  if (!model) return std::unexpected(model.error());
  recogniseByContent(*model, settings);
  return settings;
}

// What the service says of its model: one that did not load or does not fit stops the
// run before any photo is sent. A service that predates "/model" is used as it is, and
// gives nothing.
Result<std::optional<ModelReply>> ClientRun::checkServiceModel(const std::string& host,
                                                               const std::string& port) const {
  auto model = fetchServiceModel(host, port);
  if (!model) return std::unexpected(model.error());
  if (usingUserService_) {
    std::string line = "using the service on " + joinHostPort(host, port);
    if (*model) {
      line += " (model '" + (*model)->path + "', photos " +
              ((*model)->orientation ? "turned upright" : "not turned upright") + ")";
    }
    complain(line);
  }
  if (!*model) return std::nullopt;
  auto unfit = modelUnfit(**model);
  if (!unfit) return *model;
  if (service_) return fail(*unfit);
  return fail("the service at " + joinHostPort(host, port) + " cannot score: " + *unfit);
}

// The folder of the client's own files beside its score caches (photo contents,
// thumbnails): that of the cache of the service it started, else the default one.
std::string ClientRun::ownFilesFolder() const {
  return service_ ? cacheFolder(options_.cache) : defaultCacheFolder();
}

// Opens the file of photo contents for the service's model: beside the cache of the
// client's own service, which also gets the scores of photos recognised so, or in the
// default cache folder for any other service. Without the model's hash (a service
// that predates "/model" or does not say) photos are not recognised by content; nor
// when the file cannot be opened, which is said once and costs no photo.
void ClientRun::recogniseByContent(const std::optional<ModelReply>& model, RunSettings& settings) {
  if (!model || model->sha256Prefix.empty()) return;
  auto contents = PhotoContents::open(photoContentsFile(ownFilesFolder()),
                                      ContentModel{model->sha256Prefix, model->orientation});
  if (!contents) {
    complain("moved photos are not recognised: " + contents.error().message());
    return;
  }
  contents_ = std::move(*contents);
  settings.contents = contents_.get();
  if (!service_) return;
  // Without the cache, recognised photos are still answered, only not stored.
  if (auto cache = NewCache(options_.cache)) {
    ownCache_ = std::move(*cache);
    settings.ownCache = ownCache_.get();
  }
}

// Starts the client's own service and waits until it listens; gives its address.
Result<std::string> ClientRun::startOwnService() {
  ServiceSettings settings{serviceBinaryBesideClient(), options_.model, options_.lib,
                           options_.cache};
  // Photos are scored upright, as the name of the default cache says (model_score_file.h).
  settings.applyOrientation = true;
  auto launched = ServiceProcess::launch(settings);
  if (!launched) return std::unexpected(launched.error());
  {
    std::lock_guard lock(serviceMutex_);
    service_ = std::move(*launched);
  }
  if (auto listening = service_->waitUntilListening(); !listening) {
    return std::unexpected(listening.error());
  }
  return service_->address();
}

RunResult ClientRun::scoreWithProgress(const RunSettings& settings) {
  RunCounters counters;
  RunResult scored;
  {
    bool terminal = isatty(STDERR_FILENO) == 1;
    showingBar_.store(terminal);
    ProgressDisplay progress(counters, photos_.size(), terminal, stderr);
    scoring_.store(true);
    scored = scorePhotoFiles(photos_, settings, counters);
    scoring_.store(false);
  }
  showingBar_.store(false);
  return scored;
}

// The service's lines worth showing the user: all but the address, the model line
// and the per-photo errors, which the list already shows.
void ClientRun::relayServiceLog() const {
  if (!service_) return;
  for (const std::string& message : service_->logMessages()) {
    if (message.starts_with(kListeningOn) || message.starts_with(kModelLineStart) ||
        message.starts_with(kScoreErrorFor)) {
      continue;
    }
    complain("service: " + message);
  }
}

// Writes the ratings into the photos' sidecars (with a dry run, lists what would
// change); false when one could not be written.
bool ClientRun::writeSidecars() const {
  SidecarTally tally = writeRatingSidecars(outcomes_, options_.xmp);
  for (const std::string& line : tally.preview) {
    std::fprintf(stderr, "%s\n", escapeControlCharacters(line).c_str());
  }
  for (const std::string& problem : tally.problems) complain(problem);
  std::fprintf(stderr, "%s\n", formatSidecarTally(tally).c_str());
  return tally.failed == 0;
}

int ClientRun::listAndEnd() {
  bool sidecarsWritten = !options_.xmp.enabled || writeSidecars();
  RunSummary summary = summarize(outcomes_, 0);
  RunListing listing(options_, photos_, ownFilesFolder(),
                     [this](const std::string& problem) { complain(problem); });
  std::vector<PhotoOutcome> listed = listing.listedPhotos(std::move(outcomes_));
  // The photos found are not needed past here; a large library's list is written
  // without them.
  std::vector<PhotoFile>().swap(photos_);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
  summary.elapsedSeconds = elapsed.count();
  if (Status written = listing.writeList(summary, listed, out_); !written) {
    complain(written.error().message());
    return 1;
  }
  if (!options_.htmlFile.empty()) {
    if (Status page = listing.writePage(summary, listed); !page) {
      complain(page.error().message());
      return 1;
    }
  }
  return exitStatus(summary, sidecarsWritten);
}

int ClientRun::exitStatus(const RunSummary& summary, bool sidecarsWritten) const {
  if (end_ == RunEnd::kNoModel) {
    complain("stopped after " + std::to_string(summary.failed) +
             " photos: the service has no model session, so every photo fails. The model '" +
             options_.model + "' could not be loaded; the service's log above says why");
    return 1;
  }
  if (stopRequested_.load()) {
    complain("interrupted");
    return 128 + stopSignal_.load();
  }
  return summary.failed == 0 && searchProblems_ == 0 && sidecarsWritten ? 0 : 1;
}

void ClientRun::complain(const std::string& message) const {
  // Once interrupted, what fails fails because the service was stopped: no news.
  if (interrupted_.load()) return;
  // Messages name paths, whose bytes must not reach the terminal as commands.
  std::fprintf(stderr, "%s: %s\n", kClientName, escapeControlCharacters(message).c_str());
}

void ClientRun::onSignal(int signal) {
  if (scoring_.load() && !stopRequested_.exchange(true)) {
    stopSignal_.store(signal);
    if (showingBar_.load()) std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr,
                 "%s: stopping once the photos in flight are scored "
                 "(interrupt again to stop at once)\n",
                 kClientName);
    std::fflush(stderr);
    return;
  }
  interrupted_.store(true);
  if (showingBar_.load()) std::fputs("\r\x1b[K", stderr);
  std::lock_guard lock(serviceMutex_);
  if (service_) service_->stop();
  std::fprintf(stderr, "%s: interrupted\n", kClientName);
  std::fflush(stderr);
  _exit(128 + signal);
}

}  // namespace photo_scorer
