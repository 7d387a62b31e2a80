/*
 * The same wait through WSAPoll, whose error code comes from WSAGetLastError instead of errno.
 */
#include <winsock2.h>

#include "platform/socket_wait.h"

namespace photo_scorer {

SocketReadiness waitForSocket(std::uintptr_t socket, SocketEvent event, int waitMs, int& error) {
  // POLLRDNORM asks for normal data alone; Winsock's POLLIN would add priority-band data.
  WSAPOLLFD watched{static_cast<SOCKET>(socket),
                    static_cast<short>(event == SocketEvent::kReadable ? POLLRDNORM : POLLWRNORM),
                    0};
  const int ready = WSAPoll(&watched, 1, waitMs);
  if (ready > 0) return SocketReadiness::kReady;
  if (ready == 0 || WSAGetLastError() == WSAEINTR) return SocketReadiness::kNotReady;
  error = WSAGetLastError();
  return SocketReadiness::kFailed;
}

}  // namespace photo_scorer
