// The memory that request bodies being read may take together, shared by every
// connection. A body takes its part as its bytes arrive and gives it back once its
// request has been answered, so a body declared and never sent holds nothing.
// Safe to use from any number of threads.
#pragma once

#include <atomic>
#include <cstdint>

namespace photo_scorer {

class BodyBudget {
 public:
  explicit BodyBudget(std::uint64_t capacity) : capacity_(capacity) {}

  // Takes `bytes`; false, taking nothing, when that would pass the capacity.
  bool take(std::uint64_t bytes);
  // Whether `bytes` more would fit now; taking them may still fail later.
  bool hasRoomFor(std::uint64_t bytes) const;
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
  // Whether the budget could give `bytes` more now.
  bool canGrow(std::uint64_t bytes) const { return budget_.hasRoomFor(bytes); }

 private:
  BodyBudget& budget_;
  std::uint64_t held_ = 0;
};

}  // namespace photo_scorer
