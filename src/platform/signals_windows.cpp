#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/signals.h"

namespace photo_scorer {

namespace {

// Windows hands console events (Ctrl-C, Ctrl-Break, the console closing, the user
// logging off, the system shutting down) to a handler on a thread it starts for each.
// They are taken here as the C library's signal numbers and held until a watcher
// takes them, as a blocked signal is held on Linux.
struct HeldEvents {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> held;
  std::deque<int> pending;
  // Counts of the signals queued and of those whose handler has returned.
  std::uint64_t queued = 0;
  std::uint64_t finished = 0;
};

HeldEvents& heldEvents() {
  static HeldEvents events;
  return events;
}

int signalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return 0;
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  int signal = signalOf(event);
  HeldEvents& events = heldEvents();
  std::unique_lock lock(events.mutex);
  if (signal == 0 ||
      std::find(events.held.begin(), events.held.end(), signal) == events.held.end()) {
    return FALSE;
  }
  events.pending.push_back(signal);
  std::uint64_t ticket = ++events.queued;
  events.changed.notify_all();
  // Windows ends the process once the handler of a closing console returns, so the
  // watcher's handler is given its chance to stop what must be stopped first.
  if (signal == SIGTERM) {
    events.changed.wait(lock, [&] { return events.finished >= ticket; });
  }
  return TRUE;
}

}  // namespace

// Windows has no signal for a reader gone: a write to a closed pipe or socket fails.
void ignoreBrokenPipe() {}

std::vector<int> endingSignals() { return {SIGINT, SIGTERM, SIGBREAK}; }

void blockSignals(const std::vector<int>& signals) {
  HeldEvents& events = heldEvents();
  std::lock_guard lock(events.mutex);
  static const bool installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  (void)installed;
  for (int signal : signals) {
    if (std::find(events.held.begin(), events.held.end(), signal) == events.held.end()) {
      events.held.push_back(signal);
    }
  }
}

SignalWatcher::SignalWatcher(std::vector<int> signals, std::function<void(int signal)> handler)
    : signals_(std::move(signals)), handler_(std::move(handler)), thread_([this] { watch(); }) {}

SignalWatcher::~SignalWatcher() {
  {
    std::lock_guard lock(heldEvents().mutex);
    closing_.store(true);
    heldEvents().changed.notify_all();
  }
  thread_.join();
}

void SignalWatcher::watch() {
  HeldEvents& events = heldEvents();
  std::unique_lock lock(events.mutex);
  for (;;) {
    auto mine = events.pending.end();
    events.changed.wait(lock, [&] {
      mine = std::find_if(events.pending.begin(), events.pending.end(), [&](int signal) {
        return std::find(signals_.begin(), signals_.end(), signal) != signals_.end();
      });
      return closing_.load() || mine != events.pending.end();
    });
    if (closing_.load()) return;
    int signal = *mine;
    events.pending.erase(mine);
    lock.unlock();
    handler_(signal);
    lock.lock();
    ++events.finished;
    events.changed.notify_all();
  }
}

}  // namespace photo_scorer
