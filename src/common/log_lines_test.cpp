#include "common/log_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log.h"

namespace photo_scorer {

namespace {

TEST(LogLinesTest, ReaderTakesTheMessageOutOfAWrittenLine) {
  testing::internal::CaptureStderr();
  logLine(listeningLine("127.0.0.1:8080"));
  std::string line = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(line.ends_with('\n')) << line;
  line.pop_back();
  EXPECT_EQ(logMessage(line), "listening on 127.0.0.1:8080") << line;
  EXPECT_EQ(line.size(), kLogTimestampLength + logMessage(line).size()) << line;
  // A line without the date and time is a message as it stands.
  EXPECT_EQ(logMessage("listening on 127.0.0.1:8080"), "listening on 127.0.0.1:8080");
}

}  // namespace

}  // namespace photo_scorer
