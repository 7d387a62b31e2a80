#include "client/progress.h"

#include <gtest/gtest.h>

namespace photo_scorer {

namespace {

TEST(FormatProgress, BarShowsCountsRateAndTimeLeft) {
  ProgressFigures figures{.done = 7, .total = 28, .cached = 2, .failed = 1, .elapsedSeconds = 3.5};
  EXPECT_EQ(formatProgress(figures, true),
            "[#######.....................] 7/28  2.0 photos/s  ETA 0:11  cached 2  failed 1");
  EXPECT_EQ(formatProgress(figures, false),
            "7/28 photos, 2.0 photos/s, ETA 0:11, 2 cached, 1 failed");
}

TEST(FormatProgress, NoTimeLeftBeforeAnyRateFullBarAtTheEndHoursWhenSlow) {
  ProgressFigures start{.done = 0, .total = 10, .elapsedSeconds = 0};
  EXPECT_EQ(formatProgress(start, false),
            "0/10 photos, 0.0 photos/s, ETA --:--, 0 cached, 0 failed");
  ProgressFigures done{.done = 10, .total = 10, .cached = 10, .elapsedSeconds = 2};
  EXPECT_EQ(formatProgress(done, true),
            "[############################] 10/10  5.0 photos/s  ETA 0:00  cached 10  failed 0");
  ProgressFigures slow{.done = 1, .total = 10000, .elapsedSeconds = 1};
  EXPECT_EQ(formatProgress(slow, false),
            "1/10000 photos, 1.0 photos/s, ETA 2:46:39, 0 cached, 0 failed");
}

}  // namespace

}  // namespace photo_scorer
