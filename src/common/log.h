// The process-wide logger: every line goes to standard error, prefixed with the
// local date and time ("2026/12/15 06:40:30 ", common/log_lines.h), in a single
// write under one lock so that lines of concurrent threads never interleave. Safe
// to call from any thread. A line that standard error does not take (a closed
// pipe, a full disk) is dropped: logging never fails the caller.
#pragma once

#include <string_view>

namespace photo_scorer {

// Writes one line: the message with its control characters escaped
// (common/control_characters.h), then a line feed.
void logLine(std::string_view message);

// Writes one line like logLine, then ends the process at once with exit status 1.
// Nothing runs after it: no destructors, no atexit handlers, no flushing of stdio.
[[noreturn]] void logFatal(std::string_view message);

}  // namespace photo_scorer
