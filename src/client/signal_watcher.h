// Takes the signals of a set on a thread of its own and hands each to a handler,
// which runs on that thread. The signals must be blocked in every thread, best before
// the first thread starts, so that they reach no other thread. Created and destroyed
// by one thread; the handler may end the process.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace photo_scorer {

class SignalWatcher {
 public:
  SignalWatcher(const sigset_t& signals, std::function<void(int signal)> handler);
  // Stops taking signals; those that come later stay blocked. A handler already
  // running is waited for, so one that ends the process ends it here.
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void watch();

  sigset_t signals_;
  std::function<void(int signal)> handler_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace photo_scorer
