#include "client/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "client/service_connection.h"
#include "common/common.h"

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
// waitpid cannot wait with a time limit, so the child is polled: often enough that
// stopping takes no noticeable time, seldom enough to cost nothing.
constexpr auto kReapPollInterval = std::chrono::milliseconds(10);

std::string messageOf(const std::string& line) { return std::string(logMessage(line)); }

void closePipe(const int (&ends)[2]) {
  close(ends[0]);
  close(ends[1]);
}

std::string describeExit(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

}  // namespace

std::string serviceBinaryBesideClient() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "photo-scorer";
  return (self.parent_path() / "photo-scorer").string();
}

Result<std::unique_ptr<ServiceProcess>> ServiceProcess::launch(const ServiceSettings& settings) {
  std::vector<std::string> args = {settings.binary, "--port",       "0",
                                   "--model",       settings.model, "--lib",
                                   settings.lib,    "--cache",      settings.cache};
  if (settings.applyOrientation) args.emplace_back("-apply-orientation");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Both pipes are close-on-exec: the service gets the log pipe only as its standard
  // error, and the exec pipe closes by itself once the service runs.
  int logPipe[2];
  int execPipe[2];  // closed by exec on success, carries errno on failure
  if (pipe2(logPipe, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    Error error(std::string("pipe: ") + std::strerror(errno));
    closePipe(logPipe);
    return std::unexpected(std::move(error));
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    Error error(std::string("fork: ") + std::strerror(errno));
    closePipe(logPipe);
    closePipe(execPipe);
    return std::unexpected(std::move(error));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(logPipe[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    int err = errno;
    (void)!write(execPipe[1], &err, sizeof err);
    _exit(127);
  }
  close(logPipe[1]);
  close(execPipe[1]);
  int execErrno = 0;
  ssize_t got;
  do {
    got = read(execPipe[0], &execErrno, sizeof execErrno);
  } while (got < 0 && errno == EINTR);
  close(execPipe[0]);

  std::unique_ptr<ServiceProcess> service(new ServiceProcess());
  service->pid_ = pid;
  service->reader_ = std::thread([svc = service.get(), fd = logPipe[0]] { svc->readLog(fd); });
  if (got == sizeof execErrno) {
    service->reap(kExitWait);
    return fail("cannot start the service " + settings.binary + ": " + std::strerror(execErrno));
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
  if (exitStatus_) text += " (" + describeExit(*exitStatus_) + ")";
  text += messages_.empty() ? "; it logged nothing" : "; its log:";
  for (const std::string& message : messages_) text += "\n  " + message;
  return fail(text);
}

std::vector<std::string> ServiceProcess::logMessages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void ServiceProcess::reap(std::chrono::milliseconds timeout) {
  for (std::chrono::milliseconds waited{0};; waited += kReapPollInterval) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      std::lock_guard lock(mutex_);
      exitStatus_ = status;
      return;
    }
    if (done < 0 && errno != EINTR) return;
    if (waited >= timeout) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      std::lock_guard lock(mutex_);
      exitStatus_ = status;
      return;
    }
    std::this_thread::sleep_for(kReapPollInterval);
  }
}

void ServiceProcess::stop() {
  std::string address;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    // Already reaped: its pid may belong to another process by now.
    if (exitStatus_) return;
    address = address_;
  }
  bool asked = false;
  if (!address.empty()) {
    if (auto hostPort = splitHostPort(address)) {
      ServiceConnection connection(hostPort->first, hostPort->second, kShutdownTimeout);
      asked = connection.post("/shutdown", "").has_value();
    }
  }
  if (!asked) kill(pid_, SIGTERM);
  reap(asked ? kExitAfterShutdownWait : kExitWait);
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kLogCloseWait, [&] { return logClosed_; });
}

}  // namespace photo_scorer
