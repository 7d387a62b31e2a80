/*
 * Makes one poll call on a single descriptor and maps its result to the three outcomes.
 */
#include <poll.h>

#include <cerrno>

#include "platform/socket_wait.h"

namespace photo_scorer {

SocketReadiness waitForSocket(std::uintptr_t socket, SocketEvent event, int waitMs, int& error) {
  pollfd watched{static_cast<int>(socket),
                 static_cast<short>(event == SocketEvent::kReadable ? POLLIN : POLLOUT), 0};
  const int ready = ::poll(&watched, 1, waitMs);
  if (ready > 0) return SocketReadiness::kReady;
  // errno counts only once zero is ruled out: poll sets it when it returns -1.
  if (ready == 0 || errno == EINTR) return SocketReadiness::kNotReady;
  error = errno;
  return SocketReadiness::kFailed;
}

}  // namespace photo_scorer
