#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "common/common.h"
#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// Loading the model and opening the cache take seconds; a service that has neither
// announced its address nor ended after this long is taken as stuck.
constexpr auto kStartTimeout = std::chrono::seconds(60);
// "/shutdown" is answered at once; a service silent this long is ended by signal,
// so that stopping it (also on Ctrl-C) cannot hang.
constexpr auto kShutdownTimeout = std::chrono::seconds(5);
// The service exits as soon as its reply to "/shutdown" is sent; this only bounds the
// wait for one that does not, which is then killed.
constexpr auto kExitAfterShutdownWait = std::chrono::seconds(10);
// A child whose exec failed, or that was sent SIGTERM, ends at once; one still there
// after this long is killed.
constexpr auto kExitWait = std::chrono::seconds(5);
// Once the service has ended its log closes, unless a process it started still holds
// the pipe; the last lines are not worth a longer wait.
constexpr auto kLogCloseWait = std::chrono::seconds(5);

std::string messageOf(const std::string& line) { return std::string(logMessage(line)); }

}  // namespace

// SERVICE_BINARY is set by the build: the service's file name on this system.
std::string serviceBinaryBesideClient() {
  std::string self = runningProgramPath();
  if (self.empty()) return SERVICE_BINARY;
  return utf8FromPath(pathFromUtf8(self).parent_path() / SERVICE_BINARY);
}

Result<std::unique_ptr<ServiceProcess>> ServiceProcess::launch(const ServiceSettings& settings) {
  std::vector<std::string> args = {settings.binary, "--port",       "0",
                                   "--model",       settings.model, "--lib",
                                   settings.lib,    "--cache",      settings.cache};
  if (settings.applyOrientation) args.emplace_back("-apply-orientation");
  auto child = ChildProcess::start(args);
  if (!child) return std::unexpected(child.error());
  int logFd = (*child)->takeErrorOutput();
  std::string runFailure = (*child)->runFailure();

  std::unique_ptr<ServiceProcess> service(new ServiceProcess());
  service->child_ = std::move(*child);
  service->reader_ = std::thread([svc = service.get(), fd = logFd] { svc->readLog(fd); });
  if (!runFailure.empty()) {
    service->reap(kExitWait);
    return fail("cannot start the service " + settings.binary + ": " + runFailure);
  }
  return service;
}

ServiceProcess::~ServiceProcess() {
  stop();
  if (reader_.joinable()) reader_.join();
}

void ServiceProcess::readLog(int fd) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string message = messageOf(pending.substr(0, end));
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      if (address_.empty() && message.starts_with(kListeningOn)) {
        address_ = message.substr(kListeningOn.size());
      }
      messages_.push_back(std::move(message));
      changed_.notify_all();
    }
  }
  close(fd);
  std::lock_guard lock(mutex_);
  if (!pending.empty()) messages_.push_back(messageOf(pending));
  logClosed_ = true;
  changed_.notify_all();
}

Status ServiceProcess::waitUntilListening() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStartTimeout, [&] { return !address_.empty() || logClosed_; });
    if (!address_.empty()) return {};
  }
  stop();
  std::lock_guard lock(mutex_);
  std::string text = "the service did not start";
  if (exitStatus_) text += " (" + *exitStatus_ + ")";
  text += messages_.empty() ? "; it logged nothing" : "; its log:";
  for (const std::string& message : messages_) text += "\n  " + message;
  return fail(text);
}

std::vector<std::string> ServiceProcess::logMessages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void ServiceProcess::reap(std::chrono::milliseconds timeout) {
  std::optional<std::string> ended = child_->waitForEnd(timeout);
  if (!ended) return;
  std::lock_guard lock(mutex_);
  exitStatus_ = std::move(ended);
}

void ServiceProcess::stop() {
  std::string address;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    // Already reaped: its process id may belong to another process by now.
    if (exitStatus_) return;
    address = address_;
  }
  bool asked = false;
  if (!address.empty()) {
    if (auto hostPort = splitHostPort(address)) {
      ServiceConnection connection(hostPort->first, hostPort->second, kShutdownTimeout);
      asked = connection.post(kShutdownRoute, "").has_value();
    }
  }
  if (!asked) child_->askToEnd();
  reap(asked ? kExitAfterShutdownWait : kExitWait);
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kLogCloseWait, [&] { return logClosed_; });
}

}  // namespace photo_scorer
