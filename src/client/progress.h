// Showing how far a run has come, on standard error.
//
// On a terminal a bar is redrawn in place a few times a second; elsewhere (a log
// file, a pipe) a plain line is written every few seconds, so logs stay readable.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "service_client/service_client.h"

namespace photo_scorer {

struct ProgressFigures {
  std::size_t done = 0;
  std::size_t total = 0;
  std::size_t cached = 0;
  std::size_t failed = 0;
  double elapsedSeconds = 0;
};

// One progress line: the bar form for a terminal, the plain form otherwise.
std::string formatProgress(const ProgressFigures& figures, bool bar);

class ProgressDisplay {
 public:
  // Starts showing the progress of `counters` towards `total` photos on `out`.
  ProgressDisplay(const RunCounters& counters, std::size_t total, bool terminal, std::FILE* out);
  // Stops and, on a terminal, clears the bar.
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

 private:
  void run();
  ProgressFigures figures() const;

  const RunCounters& counters_;
  std::size_t total_;
  bool terminal_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace photo_scorer
