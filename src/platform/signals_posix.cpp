/*
 * Blocked signals stay pending until the watcher's own thread collects them with sigwait, so
 * handlers run as ordinary code, not in signal context. blockSignals has to come first, as sigwait
 * needs its signals blocked.
 */
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <utility>

namespace photo_scorer {

namespace {

sigset_t signalSet(const std::vector<int>& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

std::vector<int> endingSignals() { return {SIGINT, SIGTERM, SIGHUP}; }

void blockSignals(const std::vector<int>& signals) {
  sigset_t set = signalSet(signals);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// thread_ is declared last in the class, so the other members are initialised before watch() reads
// them.
SignalWatcher::SignalWatcher(std::vector<int> signals, std::function<void(int signal)> handler)
    : signals_(std::move(signals)), handler_(std::move(handler)), thread_([this] { watch(); }) {}

SignalWatcher::~SignalWatcher() {
  // Set before the wake-up is sent: watch() tests the flag once sigwait returns and would
  // otherwise pass the wake-up to the handler.
  closing_.store(true);
  // The lowest-numbered watched signal, sent to the watching thread alone, wakes it
  // to see that it is closing.
  if (!signals_.empty()) {
    pthread_kill(thread_.native_handle(), *std::min_element(signals_.begin(), signals_.end()));
  }
  thread_.join();
}

void SignalWatcher::watch() {
  const sigset_t set = signalSet(signals_);
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0 || closing_.load()) return;
    handler_(signal);
  }
}

}  // namespace photo_scorer
