// JobQueue: a bounded first-in-first-out queue that can be closed.
//
// Senders wait while the queue is full; the receiver waits while it is empty.
// Closing refuses every later send and wakes every sender still waiting for room,
// while the receiver still gets each item already queued before it learns that
// the queue is closed and empty. All operations are safe from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace photo_scorer {

template <typename T>
class JobQueue {
 public:
  explicit JobQueue(std::size_t capacity) : capacity_(capacity) {}
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Queues `item`, waiting while the queue is full. Returns false, leaving `item`
  // untouched, when the queue is or becomes closed before there is room.
  bool send(T& item) {
    std::unique_lock lock(mutex_);
    hasRoom_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    hasItem_.notify_one();
    return true;
  }

  // The oldest item, waiting while the queue is open and empty; nothing once the
  // queue is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    hasItem_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    hasRoom_.notify_one();
    return item;
  }

  // Closing twice is harmless.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    hasRoom_.notify_all();
    hasItem_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable hasRoom_;
  std::condition_variable hasItem_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace photo_scorer
