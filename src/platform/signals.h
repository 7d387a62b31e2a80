// Signals: the one of a reader gone (a broken pipe) ignored, and the ones that ask a
// program to end taken on a thread of their own.
//
// ignoreBrokenPipe and blockSignals change settings of the process or the calling
// thread that the threads it starts inherit: call them at start-up, before any
// thread is started. A SignalWatcher is created and destroyed by one thread; its
// handler runs on the watcher's own thread and may end the process.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace photo_scorer {

// A write to a pipe or a socket whose reader has gone fails with an error instead
// of ending the process.
void ignoreBrokenPipe();

// The signals by which the user or the system asks a program to end: Ctrl-C
// (SIGINT), SIGTERM and SIGHUP.
std::vector<int> endingSignals();

// Blocks `signals` in the calling thread and so in the threads it starts later.
void blockSignals(const std::vector<int>& signals);

// Takes the signals of a list on a thread of its own and hands each to a handler,
// which runs on that thread. The signals must be blocked in every thread, best
// before the first thread starts, so that they reach no other thread.
class SignalWatcher {
 public:
  SignalWatcher(std::vector<int> signals, std::function<void(int signal)> handler);
  // Stops taking signals; those that come later stay blocked. A handler already
  // running is waited for, so one that ends the process ends it here.
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void watch();

  std::vector<int> signals_;
  std::function<void(int signal)> handler_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace photo_scorer
