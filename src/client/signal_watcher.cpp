#include "client/signal_watcher.h"

#include <pthread.h>

#include <utility>

namespace photo_scorer {

SignalWatcher::SignalWatcher(const sigset_t& signals, std::function<void(int signal)> handler)
    : signals_(signals), handler_(std::move(handler)), thread_([this] { watch(); }) {}

SignalWatcher::~SignalWatcher() {
  closing_.store(true);
  // One of the watched signals, sent to the watching thread alone, wakes it to see
  // that it is closing.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&signals_, signal) == 1) {
      pthread_kill(thread_.native_handle(), signal);
      break;
    }
  }
  thread_.join();
}

void SignalWatcher::watch() {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals_, &signal) != 0 || closing_.load()) return;
    handler_(signal);
  }
}

}  // namespace photo_scorer
