#include "http/timed_socket.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace photo_scorer {

using boost::system::error_code;

TimedSocket::TimedSocket(boost::asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
  error_code ec;
  socket_.non_blocking(true, ec);
}

TimedSocket::~TimedSocket() { close(); }

void TimedSocket::limitEachCall(Clock::duration limit) {
  eachCall_ = limit;
  until_ = Clock::time_point::max();
}

void TimedSocket::limitUntil(Clock::time_point deadline) {
  eachCall_ = Clock::duration::zero();
  until_ = deadline;
}

void TimedSocket::shutdownSend() {
  error_code ec;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
}

void TimedSocket::close() {
  if (!socket_.is_open()) return;
  error_code ec;
  // Closing with a zero linger time resets the connection and drops what is unsent.
  if (writeTimedOut_) socket_.set_option(boost::asio::socket_base::linger(true, 0), ec);
  socket_.close(ec);
}

TimedSocket::Clock::time_point TimedSocket::callDeadline() const {
  if (eachCall_ == Clock::duration::zero()) return until_;
  return std::min(until_, Clock::now() + eachCall_);
}

bool TimedSocket::peerGone() {
  char next;
  error_code ec;
  // The socket is in non-blocking mode: a peek finds a byte, the end of the
  // stream, a failure, or that nothing has come yet.
  std::size_t got = socket_.receive(boost::asio::buffer(&next, 1),
                                    boost::asio::socket_base::message_peek, ec);
  if (!ec) return got == 0;
  return ec != boost::asio::error::would_block && ec != boost::asio::error::try_again &&
         ec != boost::asio::error::interrupted;
}

bool TimedSocket::waitFor(SocketEvent event, Clock::time_point deadline, error_code& ec) {
  while (true) {
    int waitMs = -1;
    if (deadline != Clock::time_point::max()) {
      const Clock::duration left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        ec = boost::asio::error::timed_out;
        return false;
      }
      // Rounded up, so that the wait never ends just short of the deadline.
      const std::int64_t ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      waitMs = static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
    }
    int error = 0;
    switch (waitForSocket(static_cast<std::uintptr_t>(socket_.native_handle()), event, waitMs,
                          error)) {
      case SocketReadiness::kReady:
        return true;
      case SocketReadiness::kFailed:
        ec = error_code(error, boost::system::system_category());
        return false;
      case SocketReadiness::kNotReady:
        break;
    }
  }
}

}  // namespace photo_scorer
