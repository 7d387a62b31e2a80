#include "http/timed_socket.h"

#include <algorithm>
#include <cerrno>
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

bool TimedSocket::waitFor(short events, Clock::time_point deadline, error_code& ec) {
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
    pollfd watched{socket_.native_handle(), events, 0};
    const int ready = ::poll(&watched, 1, waitMs);
    // Ready, or an error or hang-up that the next call on the socket reports.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      ec = error_code(errno, boost::system::system_category());
      return false;
    }
  }
}

}  // namespace photo_scorer
