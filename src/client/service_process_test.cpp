#include "client/service_process.h"

#include <gtest/gtest.h>

namespace {

TEST(CacheSourceWithBusyTimeout, AddsTheOptionOnce) {
  struct Case {
    const char* given;
    const char* source;
  };
  const Case cases[] = {
      {"/home/u/scores.sqlite", "/home/u/scores.sqlite?_pragma=busy_timeout(10000)"},
      {"s.db?_pragma=journal_mode(WAL)",
       "s.db?_pragma=journal_mode(WAL)&_pragma=busy_timeout(10000)"},
      {"file:s.db?mode=rwc", "file:s.db?mode=rwc&_pragma=busy_timeout(10000)"},
      {"s.db?_pragma=busy_timeout(50)", "s.db?_pragma=busy_timeout(50)"},
      {"?odd-name", "?odd-name"},
  };
  for (const Case& c : cases) EXPECT_EQ(cacheSourceWithBusyTimeout(c.given), c.source) << c.given;
}

}  // namespace
