#include "common/log_lines.h"

#include <gtest/gtest.h>

#include <chrono>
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

// The texts of the HTTP layer that no test of a running service spells out whole.
TEST(LogLinesTest, HttpTextsReadAsTheirReadersExpect) {
  using std::chrono::milliseconds;
  const std::string longValue(201, 'a');
  struct Case {
    std::string made;
    std::string expected;
  };
  const Case cases[] = {
      {foreignRequestReply("Host"), "403 Forbidden: the Host header names another host"},
      {foreignRequestReply("Sec-Fetch-Site"),
       "403 Forbidden: the Sec-Fetch-Site header shows a request from a web page"},
      // The target and the value quoted, the value cut short after 200 bytes.
      {foreignRequestLine("POST", "/score", "Origin", longValue),
       "http: refused POST \"/score\" for its Origin header \"" + std::string(200, 'a') +
           "\"...: only programs on this machine are served, not web pages or other hosts"},
      {listenError("127.0.0.1:8080", "bind", "address already in use"),
       "listen tcp 127.0.0.1:8080: bind: address already in use"},
      {listenError("127.0.0.1:8080", {}, "bad file descriptor"),
       "listen tcp 127.0.0.1:8080: bad file descriptor"},
      {acceptRetryLine("accept tcp 127.0.0.1:8080: accept4: too many open files", milliseconds(5)),
       "http: Accept error: accept tcp 127.0.0.1:8080: accept4: too many open files; retrying in "
       "5ms"},
      // Whole seconds as seconds, any other delay in milliseconds.
      {acceptRetryLine("E", milliseconds(1000)), "http: Accept error: E; retrying in 1s"},
      {acceptRetryLine("E", milliseconds(1500)), "http: Accept error: E; retrying in 1500ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.made, c.expected);
}

}  // namespace

}  // namespace photo_scorer
