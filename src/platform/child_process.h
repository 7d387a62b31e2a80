// A program started by this one as a child process: its standard input and output
// go nowhere, its standard error comes through a pipe, and it is in a process group
// of its own, so that Ctrl-C at the terminal reaches only the parent. Should the
// parent die, the system ends the child too (on Linux a SIGTERM at the parent's
// death, on Windows a job object that ends with the parent).
//
// A ChildProcess is used by one thread at a time, except that takeErrorOutput's
// descriptor may be read on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

class ChildProcess {
 public:
  // Starts `args[0]` with the arguments `args`. An error means the child could not
  // be set up at all; its text names the call that failed ("pipe: ...", "fork: ...").
  // When the program itself cannot be run, a child is still given back, already
  // ending, and runFailure() says why in the system's words.
  static Result<std::unique_ptr<ChildProcess>> start(const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Why the program could not be run; empty when it runs.
  const std::string& runFailure() const { return runFailure_; }

  // The read end of the child's standard error, a C-library descriptor that the
  // caller reads and closes; on Windows lines come with their CR LF as LF. Given
  // once; -1 after.
  int takeErrorOutput();

  // The child's process id.
  std::int64_t id() const;

  // Asks the child to end (SIGTERM on Linux; on Windows, which has no such request
  // for a console-less child, it is ended).
  void askToEnd();

  // Waits for the child to end, killing it once `timeout` has passed, and says how it
  // ended ("exit status 3", "killed by signal 9"); nothing when it cannot be waited
  // for (it was waited for already).
  std::optional<std::string> waitForEnd(std::chrono::milliseconds timeout);

 private:
  struct Handles;
  explicit ChildProcess(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> handles_;
  std::string runFailure_;
};

}  // namespace photo_scorer
