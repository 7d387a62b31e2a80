// A connection's socket whose reads and writes wait for their peer no longer than
// a time limit: a call that makes no progress within its limit fails with
// boost::asio::error::timed_out. It meets Beast's and Asio's requirements of a
// synchronous stream, so http::read, http::write and asio::write take it.
//
// The socket is in non-blocking mode and each call waits for the socket to be
// ready (platform/socket_wait.h) for the time it has left: Asio's blocking calls would ignore the
// socket's own receive and send timeouts, waiting again whenever the system says "try again". A
// socket whose write timed out is reset when it closes, so that the system drops the reply its peer
// never read rather than keep sending it.
//
// Threads: one thread at a time uses a TimedSocket.
#pragma once

#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>

#include "platform/platform.h"

namespace photo_scorer {

class TimedSocket {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes `socket` and puts it in non-blocking mode; calls wait without limit
  // until a limit is set.
  explicit TimedSocket(boost::asio::ip::tcp::socket socket);
  TimedSocket(const TimedSocket&) = delete;
  TimedSocket& operator=(const TimedSocket&) = delete;
  ~TimedSocket();

  // From now on each read or write may wait up to `limit` for its bytes; zero
  // waits without limit.
  void limitEachCall(Clock::duration limit);
  // From now on reads and writes fail once `deadline` has passed;
  // Clock::time_point::max() waits without limit.
  void limitUntil(Clock::time_point deadline);

  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
    const Clock::time_point deadline = callDeadline();
    while (true) {
      std::size_t got = socket_.read_some(buffers, ec);
      if (ec != boost::asio::error::would_block || !waitFor(SocketEvent::kReadable, deadline, ec))
        return got;
    }
  }

  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
    const Clock::time_point deadline = callDeadline();
    while (true) {
      std::size_t sent = socket_.write_some(buffers, ec);
      if (ec != boost::asio::error::would_block) return sent;
      if (!waitFor(SocketEvent::kWritable, deadline, ec)) {
        writeTimedOut_ = writeTimedOut_ || ec == boost::asio::error::timed_out;
        return sent;
      }
    }
  }

  // Declared only so that the type meets the stream requirements, which name
  // them; the forms above, which report errors as values, are the ones called.
  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers);
  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers);

  // Whether the peer has closed the connection or reset it. Looks without waiting
  // and without taking anything from the socket.
  bool peerGone();
  // Sends FIN: the peer reads the end of the stream after what was written.
  void shutdownSend();
  void close();

 private:
  // When the call starting now fails for want of progress.
  Clock::time_point callDeadline() const;
  // Waits until the socket is ready for `event`; false with `ec` set once
  // `deadline` passes or the wait fails.
  bool waitFor(SocketEvent event, Clock::time_point deadline, boost::system::error_code& ec);

  boost::asio::ip::tcp::socket socket_;
  Clock::duration eachCall_ = Clock::duration::zero();
  Clock::time_point until_ = Clock::time_point::max();
  bool writeTimedOut_ = false;
};

}  // namespace photo_scorer
