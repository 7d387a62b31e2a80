// Cache files under Linux's rules for names: any byte but "/" and NUL in a name.
#include <gtest/gtest.h>

#include <filesystem>

#include "cache/cache.h"
#include "support/cache_files.h"

namespace photo_scorer {

namespace {

TEST(ConnectionOptionsTest, LeadingQuestionMarkIsPartOfTheName) {
  TempDir dir;
  ScopedWorkingDirectory inside(dir.path());
  ASSERT_TRUE(NewCache("?_pragma=user_version=3"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("?_pragma=user_version=3")));
  EXPECT_EQ(RawDatabase(dir.file("?_pragma=user_version=3")).queryText("PRAGMA user_version"), "0");
}

}  // namespace

}  // namespace photo_scorer
