// A wait for a socket to become ready, for a socket in non-blocking mode whose
// calls must not wait longer than a time limit. Any thread may call this, each on
// a socket it alone uses.
#pragma once

#include <cstdint>

namespace photo_scorer {

enum class SocketEvent { kReadable, kWritable };

enum class SocketReadiness {
  kReady,     // ready, or with an error or a hang-up that the next call reports
  kNotReady,  // the time ran out, or a signal interrupted the wait
  kFailed,
};

// Waits at most `waitMs` milliseconds (-1: without limit) until the socket with
// the system's handle `socket` is ready for `event`. When the wait fails, `error`
// gets the system's error code (errno on Linux, the Winsock error on Windows).
SocketReadiness waitForSocket(std::uintptr_t socket, SocketEvent event, int waitMs, int& error);

}  // namespace photo_scorer
