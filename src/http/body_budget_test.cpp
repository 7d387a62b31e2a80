/*
 * Checks the budget's limit and what reservations hold and return, on one thread.
 */
#include "http/body_budget.h"

#include <gtest/gtest.h>

namespace photo_scorer {

namespace {

TEST(BodyBudgetTest, TakesUpToTheCapacityAndNoMore) {
  BodyBudget budget(100);
  EXPECT_TRUE(budget.take(60));
  EXPECT_FALSE(budget.take(41));
  EXPECT_TRUE(budget.take(40));
  EXPECT_FALSE(budget.take(1));
  budget.giveBack(60);
  EXPECT_TRUE(budget.take(60));
  // All 100 bytes are taken here, so a wrapping sum would give 99 and seem to fit.
  EXPECT_FALSE(budget.take(UINT64_MAX));
}

TEST(BodyBudgetTest, ReservationGivesBackAllItHolds) {
  BodyBudget budget(100);
  {
    BodyReservation first(budget);
    EXPECT_TRUE(first.grow(30));
    EXPECT_TRUE(first.grow(30));
    BodyReservation second(budget);
    EXPECT_FALSE(second.grow(41));  // a refused part is not held
    EXPECT_TRUE(second.grow(40));
  }
  // Needs the full capacity, so one byte kept from either reservation fails it.
  EXPECT_TRUE(budget.take(100));
}

}  // namespace

}  // namespace photo_scorer
