/*
 * Compares whole lines from formatProgress with expected text, for figures picked to reach each
 * form of the time left: minutes, hours, unknown and finished.
 */
#include "client/progress.h"

#include <gtest/gtest.h>

namespace photo_scorer {

namespace {

TEST(FormatProgress, BarShowsCountsRateAndTimeLeft) {
  // The rate counts the 5 photos that needed scoring, not the 2 cache hits.
  ProgressFigures figures{.done = 7, .total = 28, .cached = 2, .failed = 1, .elapsedSeconds = 3.5};
  // 5 photos in 3.5 s are about 1.43 a second, so the 21 left take 14.7 s, rounded to 0:15.
  EXPECT_EQ(formatProgress(figures, true),
            "[#######.....................] 7/28  1.4 photos/s  ETA 0:15  cached 2  failed 1");
  EXPECT_EQ(formatProgress(figures, false),
            "7/28 photos, 1.4 photos/s, ETA 0:15, 2 cached, 1 failed");
}

TEST(FormatProgress, CacheHitsAloneGiveNoRateAndNoTimeLeft) {
  // All 700 done came from the cache, so the rate is 0 and no time can be derived from it.
  ProgressFigures hits{.done = 700, .total = 1000, .cached = 700, .elapsedSeconds = 1};
  EXPECT_EQ(formatProgress(hits, false),
            "700/1000 photos, 0.0 photos/s, ETA --:--, 700 cached, 0 failed");
}

TEST(FormatProgress, NoTimeLeftBeforeAnyRateFullBarAtTheEndHoursWhenSlow) {
  ProgressFigures start{.done = 0, .total = 10, .elapsedSeconds = 0};
  EXPECT_EQ(formatProgress(start, false),
            "0/10 photos, 0.0 photos/s, ETA --:--, 0 cached, 0 failed");
  // The rate is 0 here too, but nothing is left to do, so the time is 0:00.
  ProgressFigures done{.done = 10, .total = 10, .cached = 10, .elapsedSeconds = 2};
  EXPECT_EQ(formatProgress(done, true),
            "[############################] 10/10  0.0 photos/s  ETA 0:00  cached 10  failed 0");
  // 9999 photos at one a second are 2 h 46 min 39 s.
  ProgressFigures slow{.done = 1, .total = 10000, .elapsedSeconds = 1};
  EXPECT_EQ(formatProgress(slow, false),
            "1/10000 photos, 1.0 photos/s, ETA 2:46:39, 0 cached, 0 failed");
}

}  // namespace

}  // namespace photo_scorer
