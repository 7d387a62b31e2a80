#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/child_process.h"

namespace photo_scorer {

namespace {

// waitpid cannot wait with a time limit, so the child is polled: often enough that
// stopping takes no noticeable time, seldom enough to cost nothing.
constexpr auto kReapPollInterval = std::chrono::milliseconds(10);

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

struct ChildProcess::Handles {
  pid_t pid = -1;
  int errorOutput = -1;
};

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

ChildProcess::~ChildProcess() {
  if (handles_->errorOutput >= 0) close(handles_->errorOutput);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Both pipes are close-on-exec: the child gets the error pipe only as its standard
  // error, and the exec pipe closes by itself once the program runs.
  int errorPipe[2];
  int execPipe[2];  // closed by exec on success, carries errno on failure
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    Error error(std::string("pipe: ") + std::strerror(errno));
    closePipe(errorPipe);
    return std::unexpected(std::move(error));
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    Error error(std::string("fork: ") + std::strerror(errno));
    closePipe(errorPipe);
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
    dup2(errorPipe[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    int err = errno;
    (void)!write(execPipe[1], &err, sizeof err);
    _exit(127);
  }
  close(errorPipe[1]);
  close(execPipe[1]);
  int execErrno = 0;
  ssize_t got;
  do {
    got = read(execPipe[0], &execErrno, sizeof execErrno);
  } while (got < 0 && errno == EINTR);
  close(execPipe[0]);

  auto handles = std::make_unique<Handles>();
  handles->pid = pid;
  handles->errorOutput = errorPipe[0];
  std::unique_ptr<ChildProcess> child(new ChildProcess(std::move(handles)));
  if (got == sizeof execErrno) child->runFailure_ = std::strerror(execErrno);
  return child;
}

int ChildProcess::takeErrorOutput() { return std::exchange(handles_->errorOutput, -1); }

std::int64_t ChildProcess::id() const { return handles_->pid; }

void ChildProcess::askToEnd() { kill(handles_->pid, SIGTERM); }

std::optional<std::string> ChildProcess::waitForEnd(std::chrono::milliseconds timeout) {
  pid_t pid = handles_->pid;
  for (std::chrono::milliseconds waited{0};; waited += kReapPollInterval) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return describeExit(status);
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (waited >= timeout) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return describeExit(status);
    }
    std::this_thread::sleep_for(kReapPollInterval);
  }
}

}  // namespace photo_scorer
