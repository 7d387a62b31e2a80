// The memory that request bodies being read may take together, shared by every
// connection. A body takes its part before its bytes are read and gives it back
// once its request has been answered. Safe to use from any number of threads.
#pragma once

#include <atomic>
#include <cstdint>

namespace photo_scorer {

class BodyBudget {
 public:
  explicit BodyBudget(std::uint64_t capacity) : capacity_(capacity) {}

  // Takes `bytes`; false, taking nothing, when that would pass the capacity.
  bool take(std::uint64_t bytes);
  void giveBack(std::uint64_t bytes);

 private:
  const std::uint64_t capacity_;
  std::atomic<std::uint64_t> used_{0};
};

// The part of a budget that one request body holds; given back when destroyed.
class BodyReservation {
 public:
  explicit BodyReservation(BodyBudget& budget) : budget_(budget) {}
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;
  ~BodyReservation() { budget_.giveBack(held_); }

  // Takes `bytes` more; false, taking nothing, when the budget cannot give them.
  bool grow(std::uint64_t bytes);

 private:
  BodyBudget& budget_;
  std::uint64_t held_ = 0;
};

}  // namespace photo_scorer
