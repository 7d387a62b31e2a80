/*
 * Sends the process a real signal and expects the watcher to hand it on, then destroys the watcher
 * while it is idle. The signals are blocked before the watcher's thread starts and inherits the
 * mask.
 */
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace photo_scorer {

namespace {

TEST(SignalWatcher, HandsTheProcessItsSignalsAndStopsWhenIdle) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &signals, &before), 0);
  {
    std::promise<int> taken;
    auto signal = taken.get_future();
    // The destructor wakes the thread with SIGUSR1, the lower number; were it handed on, the
    // second set_value would throw.
    SignalWatcher watcher({SIGUSR1, SIGUSR2}, [&](int number) { taken.set_value(number); });
    kill(getpid(), SIGUSR2);
    ASSERT_EQ(signal.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(signal.get(), SIGUSR2);
  }
  // Destroyed while it waits: it woke and ended without handing on a signal.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR1), 0);
  EXPECT_EQ(sigismember(&pending, SIGUSR2), 0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

}  // namespace photo_scorer
