// One run of the client, from its options to its exit status: finding the photos,
// starting or reaching the service, scoring, writing the sidecars and listing the
// photos (run_listing.h); or checking a model, or pruning a cache (prune_command.h).
//
// The main thread creates the run and calls execute(). The run watches the ending
// signals (Ctrl-C, SIGTERM, SIGHUP) on a thread of its own, which reaches the run
// through onSignal() alone. While photos are being scored, a first signal lets the
// requests in flight finish, so that the scores made so far are listed, and the run
// ends with 128 + the signal's number. At any other time, or at a second signal, the
// signal thread stops the service the run started, says "interrupted" and ends the
// process at once; what then fails on the main thread because the service went away
// is not reported, and the run's end waits for that thread to end the process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "client/command_line.h"
#include "client/report.h"
#include "common/common.h"
#include "photos/photos.h"
#include "platform/platform.h"
#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {

// The client's name, which starts each of its messages.
inline constexpr const char* kClientName = "photo-scorer-client";

class ClientRun {
 public:
  // `interruptSignals` are blocked in every thread already; the run takes them from
  // now on.
  ClientRun(ClientOptions options, std::vector<int> interruptSignals);
  // Stops the service the run started; when a signal is ending the process, waits
  // for it to do so.
  ~ClientRun();
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // Runs to the end and gives the exit status. Called once.
  int execute();

 private:
  // The steps of execute(), in order.
  int checkModelFile();
  Status chooseService();
  Status chooseCache();
  Status openOutput();
  Status findPhotos();
  bool scoreFoundPhotos();
  Result<RunSettings> reachService();
  Result<std::optional<ModelReply>> checkServiceModel(const std::string& host,
                                                      const std::string& port) const;
  void recogniseByContent(const std::optional<ModelReply>& model, RunSettings& settings);
  Result<std::string> startOwnService();
  RunResult scoreWithProgress(const RunSettings& settings);
  void relayServiceLog() const;
  bool writeSidecars() const;
  int listAndEnd();
  std::string ownFilesFolder() const;
  int exitStatus(const RunSummary& summary, bool sidecarsWritten) const;

  // Tells the user on standard error, unless the run was interrupted.
  void complain(const std::string& message) const;

  // On the signal thread.
  void onSignal(int signal);

  ClientOptions options_;
  std::chrono::steady_clock::time_point started_;
  // Where the list goes: standard output or the --output file.
  std::FILE* out_ = stdout;
  // The service is the user service, found by an installed client.
  bool usingUserService_ = false;
  std::vector<PhotoFile> photos_;
  // Missing paths and folders that could not be searched: they make the run fail at
  // its end, as with find.
  std::size_t searchProblems_ = 0;
  std::vector<PhotoOutcome> outcomes_;
  RunEnd end_ = RunEnd::kComplete;
  // Where photos are recognised by their content, and the cache of the client's own
  // service that such a photo is stored in; null when not used.
  std::unique_ptr<PhotoContents> contents_;
  std::unique_ptr<Cache> ownCache_;

  // Shared with the signal thread. The service is set under the lock, which the
  // signal thread holds while it stops the service.
  std::mutex serviceMutex_;
  std::unique_ptr<ServiceProcess> service_;
  std::atomic<bool> showingBar_{false};
  std::atomic<bool> scoring_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<int> stopSignal_{0};
  std::atomic<bool> interrupted_{false};

  // Last, so that it stops taking signals before the rest of the run goes away.
  SignalWatcher signals_;
};

}  // namespace photo_scorer
