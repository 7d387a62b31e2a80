// A photo-scorer service started by the client for the length of one run.
//
// The service is started on port 0 in a process group of its own, so that Ctrl-C at
// the terminal reaches only the client, which then stops the service in order. Should
// the client die without doing so, the kernel ends the service too. Its standard error
// is read on a thread of its own: the announced address is taken from the
// "listening on" line, and every line is kept for the user. Safe to use from several
// threads.
//
// The service's log is a contract between the two programs: its lines are read by
// the texts of common/log_lines.h, the ones the service writes them with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/common.h"
#include "platform/platform.h"

namespace photo_scorer {

struct ServiceSettings {
  std::string binary;
  std::string model;
  std::string lib;
  std::string cache;
  // Started with -apply-orientation: each photo is turned upright by its EXIF
  // orientation before it is scored.
  bool applyOrientation = false;
};

class ServiceProcess {
 public:
  // Starts the service process; an error means it could not be run at all.
  static Result<std::unique_ptr<ServiceProcess>> launch(const ServiceSettings& settings);
  ~ServiceProcess();

  // Waits until the service announces its address. An error carries the lines the
  // service logged before it failed.
  Status waitUntilListening();

  // "127.0.0.1:PORT" as the service announced it.
  const std::string& address() const { return address_; }

  // The service's process id, for reading its figures under /proc while it runs.
  std::int64_t pid() const { return child_->id(); }

  // The messages the service logged so far, without their date and time.
  std::vector<std::string> logMessages() const;

  // Asks the service to end through "/shutdown" and waits for it and for the last of
  // its log; ends it with a signal when it does not answer or does not go. Safe to call
  // more than once.
  void stop();

 private:
  ServiceProcess() = default;
  void readLog(int fd);
  // Waits for the service to end, killing it after `timeout`, and keeps how it ended.
  void reap(std::chrono::milliseconds timeout);

  std::unique_ptr<ChildProcess> child_;
  std::string address_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  bool logClosed_ = false;
  bool stopped_ = false;
  std::optional<std::string> exitStatus_;
};

// The path of the service binary that sits beside the running client's executable.
std::string serviceBinaryBesideClient();

}  // namespace photo_scorer
