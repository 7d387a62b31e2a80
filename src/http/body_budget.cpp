/*
 * Keeps one lock-free count of the bytes in use, which reservations raise through take and lower
 * when destroyed.
 */
#include "http/body_budget.h"

namespace photo_scorer {

bool BodyBudget::take(std::uint64_t bytes) {
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    // Compares with the room left because a sum could wrap: with 60 used, adding UINT64_MAX gives
    // 59.
    if (bytes > capacity_ - used) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

bool BodyBudget::hasRoomFor(std::uint64_t bytes) const {
  return bytes <= capacity_ - used_.load(std::memory_order_relaxed);
}

void BodyBudget::giveBack(std::uint64_t bytes) {
  if (bytes != 0) used_.fetch_sub(bytes, std::memory_order_relaxed);
}

bool BodyReservation::grow(std::uint64_t bytes) {
  if (!budget_.take(bytes)) return false;
  held_ += bytes;
  return true;
}

}  // namespace photo_scorer
