/*
 * Exercises the queue's order, its limit and its closing, with a second thread wherever a call has
 * to block. Short sleeps give that thread time to start waiting; the results expected of a correct
 * queue do not depend on its having done so.
 */
#include "scorer/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace photo_scorer {

namespace {

using namespace std::chrono_literals;

TEST(JobQueue, GivesItemsFirstInFirstOut) {
  JobQueue<int> queue(4);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(queue.send(i));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(queue.receive(), i);
}

TEST(JobQueue, SenderWaitsWhileFullUntilAnItemIsTaken) {
  JobQueue<int> queue(2);
  int a = 1, b = 2, c = 3;
  ASSERT_TRUE(queue.send(a));
  ASSERT_TRUE(queue.send(b));
  std::atomic<bool> sent = false;
  std::thread sender([&] {
    EXPECT_TRUE(queue.send(c));
    sent = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent);
  EXPECT_EQ(queue.receive(), 1);
  // Once the sender has finished, 3 is certain to be queued behind 2.
  sender.join();
  EXPECT_EQ(queue.receive(), 2);
  EXPECT_EQ(queue.receive(), 3);
}

TEST(JobQueue, ClosingWakesWaitingSendersAndKeepsQueuedItems) {
  JobQueue<int> queue(1);
  int first = 1;
  ASSERT_TRUE(queue.send(first));
  // The queue is full, so this send can end only by the close, and must return false.
  std::future<bool> blocked = std::async(std::launch::async, [&] {
    int second = 2;
    return queue.send(second);
  });
  std::this_thread::sleep_for(20ms);
  queue.close();
  EXPECT_FALSE(blocked.get());

  int late = 3;
  EXPECT_FALSE(queue.send(late));
  // A refused send must not have moved from the item, so the caller still holds it.
  EXPECT_EQ(late, 3);
  // Closing keeps what was queued: the first item still comes out, and only then does the receiver
  // get nothing.
  EXPECT_EQ(queue.receive(), 1);
  EXPECT_EQ(queue.receive(), std::nullopt);
}

TEST(JobQueue, ClosingWakesAWaitingReceiver) {
  JobQueue<int> queue(4);
  std::future<std::optional<int>> received =
      std::async(std::launch::async, [&] { return queue.receive(); });
  std::this_thread::sleep_for(20ms);
  queue.close();
  EXPECT_EQ(received.get(), std::nullopt);
}

}  // namespace

}  // namespace photo_scorer
