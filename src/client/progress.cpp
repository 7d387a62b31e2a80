/*
 * Turns a run's counters into a progress line and shows it from a thread of its own. The thread
 * wakes at a fixed interval, takes the figures, formats them and writes them out, until the
 * destructor tells it to stop. The mutex guards only the stop flag; the counters are read with
 * their own load().
 */
#include "client/progress.h"

#include <cmath>

#include "client/printf_text.h"

namespace photo_scorer {

namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(200);
constexpr auto kPlainInterval = std::chrono::seconds(5);
constexpr int kBarWidth = 28;

// Rounds to whole seconds and shows hours only when there are some: 15 gives 0:15, 9999 gives
// 2:46:39.
std::string formatDuration(double seconds) {
  auto whole = static_cast<long long>(std::llround(seconds));
  if (whole >= 3600)
    return printfText("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return printfText("%lld:%02lld", whole / 60, whole % 60);
}

}  // namespace

std::string formatProgress(const ProgressFigures& f, bool bar) {
  // Cache hits come back at once, hundreds a second: counted in, they would promise a
  // rate and a time left that the photos still to be scored never reach. The time
  // left takes every photo not done yet as one to score.
  std::size_t scored = f.done - f.cached;
  double rate = f.elapsedSeconds > 0 ? static_cast<double>(scored) / f.elapsedSeconds : 0;
  std::string eta = "--:--";
  // Tested before the rate, so that a run served wholly from the cache ends with 0:00 and not with
  // an unknown time.
  if (f.done >= f.total) {
    eta = "0:00";
  } else if (rate > 0) {
    eta = formatDuration(static_cast<double>(f.total - f.done) / rate);
  }
  if (!bar) {
    return printfText("%zu/%zu photos, %.1f photos/s, ETA %s, %zu cached, %zu failed", f.done,
                      f.total, rate, eta.c_str(), f.cached, f.failed);
  }
  // Multiplied before dividing, as whole numbers would lose the fraction: 28 * 7 / 28 is 7 marks.
  // An empty run shows a full bar instead of dividing by zero.
  int filled = f.total == 0 ? kBarWidth : static_cast<int>(kBarWidth * f.done / f.total);
  return printfText("[%s%s] %zu/%zu  %.1f photos/s  ETA %s  cached %zu  failed %zu",
                    std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                    f.done, f.total, rate, eta.c_str(), f.cached, f.failed);
}

// Keeps a reference to `counters`, which must outlive the display. The thread starts last, as
// `thread_` is the last member, so run() finds the others initialized.
ProgressDisplay::ProgressDisplay(const RunCounters& counters, std::size_t total, bool terminal,
                                 std::FILE* out)
    : counters_(counters),
      total_(total),
      terminal_(terminal),
      out_(out),
      start_(std::chrono::steady_clock::now()),
      thread_([this] { run(); }) {}

ProgressDisplay::~ProgressDisplay() {
  {
    // Set under the mutex, so that the change cannot fall between the thread's check of the flag
    // and its sleep and be missed.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined before the line is cleared, or the thread could draw the bar again afterwards.
  thread_.join();
  if (terminal_) {
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
  }
}

ProgressFigures ProgressDisplay::figures() const {
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  return ProgressFigures{counters_.done.load(), total_, counters_.cached.load(),
                         counters_.failed.load(), elapsed.count()};
}

void ProgressDisplay::run() {
  auto interval = terminal_
                      ? std::chrono::duration_cast<std::chrono::milliseconds>(kTerminalInterval)
                      : std::chrono::duration_cast<std::chrono::milliseconds>(kPlainInterval);
  std::unique_lock lock(mutex_);
  // False after a full interval without a stop, which draws a line; true ends the loop. A run
  // shorter than one interval shows nothing.
  while (!wake_.wait_for(lock, interval, [&] { return stopping_; })) {
    std::string line = formatProgress(figures(), terminal_);
    if (terminal_) {
      // Erasing to the end of the line removes what a longer line before it left behind.
      std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    } else {
      std::fprintf(out_, "%s\n", line.c_str());
    }
    std::fflush(out_);
  }
}

}  // namespace photo_scorer
