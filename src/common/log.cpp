#include "common/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "common/control_characters.h"
#include "common/log_lines.h"

namespace photo_scorer {

namespace {

std::mutex logMutex;

std::string formatLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::size_t prefixLength = std::strftime(prefix, sizeof prefix, kLogTimestampFormat, &local);
  std::string line(prefix, prefixLength);
  // Ids and error texts come from outside: none of their control characters may
  // start a line of their own or reach a terminal.
  line.append(escapeControlCharacters(message));
  line.push_back('\n');
  return line;
}

void writeAll(const std::string& line) {
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void logLine(std::string_view message) {
  std::string line = formatLine(message);
  std::lock_guard lock(logMutex);
  writeAll(line);
}

void logFatal(std::string_view message) {
  std::string line = formatLine(message);
  logMutex.lock();  // held until the end, so no other line follows this one
  writeAll(line);
  std::_Exit(1);
}

}  // namespace photo_scorer
