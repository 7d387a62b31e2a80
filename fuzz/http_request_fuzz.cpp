// The request reader: the input is what a client sends on one connection, served
// by the server's own connection code (request line, header fields, framing,
// chunked bodies, the request target, routing), with stand-in handlers. The
// client's side sends it all, closes its sending half, and reads every reply
// until the server closes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/common.h"
#include "http/http.h"
#include "http/http_harness.h"

namespace photo_scorer {

namespace {

// Like "/score": reads the body.
void readsBody(ResponseWriter& writer, HttpRequest& request) {
  Result<std::string_view> body = request.readBody();
  if (!body) return writeError(writer, "bad request", 400);
  writer.write(std::to_string(body->size()));
}

// Like "/health": leaves the body unread.
void leavesBody(ResponseWriter& writer, HttpRequest&) { writer.write("ok"); }

// Like "/shutdown": acts once its reply is sent.
void actsAfterReply(ResponseWriter& writer, HttpRequest&) {
  writer.writeHeader(200);
  writer.afterReplySent([] {});
}

// The port that the Host and Origin headers of the seeds name.
constexpr std::uint16_t kPort = 8080;

// Room after each body, as the JSON reader of the real service asks for.
constexpr std::size_t kBodyPadding = 64;

BodyBudget& bodyBudget() {
  static BodyBudget* budget = new BodyBudget(kMaxBodyBytesInFlight);
  return *budget;
}

const ConnectionContext& connectionContext() {
  static const ConnectionContext* context = [] {
    auto* mux = new RequestMux();
    mux->handle("/score", readsBody);
    mux->handle("/health", leavesBody);
    mux->handle("/shutdown", actsAfterReply);
    return new ConnectionContext{*mux, kPort, bodyBudget(), kBodyPadding, ConnectionTimeouts{}};
  }();
  return *context;
}

// Serves one connection at a time on a thread kept for the whole run: a thread
// per input would cost more than most inputs do.
class ServerThread {
 public:
  void serve(boost::asio::ip::tcp::socket socket) {
    std::lock_guard lock(mutex_);
    pending_.emplace(std::move(socket));
    changed_.notify_all();
  }

  void waitUntilServed() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !serving_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return pending_.has_value(); });
      boost::asio::ip::tcp::socket socket = std::move(*pending_);
      pending_.reset();
      serving_ = true;
      lock.unlock();
      serveConnection(std::move(socket), connectionContext());
      lock.lock();
      serving_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<boost::asio::ip::tcp::socket> pending_;
  bool serving_ = false;
  std::thread thread_{[this] { run(); }};
};

bool isTransient(ssize_t result) {
  return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// Sends and reads at the same time, so that neither side waits on a full socket
// buffer; returns once the server has closed its sending half.
void talk(int fd, const std::uint8_t* input, std::size_t size) {
  bool sending = true;
  char replies[64 * 1024];
  while (true) {
    if (sending && size == 0) {
      shutdown(fd, SHUT_WR);
      sending = false;
    }
    pollfd watched{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&watched, 1, -1) < 0) continue;
    if (sending && (watched.revents & POLLOUT)) {
      ssize_t sent = send(fd, input, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) {
        input += sent;
        size -= static_cast<std::size_t>(sent);
      } else if (!isTransient(sent)) {
        sending = false;  // the server stopped reading
      }
    }
    if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t read = recv(fd, replies, sizeof replies, MSG_DONTWAIT);
      if (read == 0 || (read < 0 && !isTransient(read))) return;
    }
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  static boost::asio::io_context context;
  static ServerThread* server = new ServerThread();  // runs until the process ends
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  // The connection code only reads, writes and shuts down its socket, which any
  // stream socket does alike.
  boost::asio::ip::tcp::socket socket(context);
  socket.assign(boost::asio::ip::tcp::v4(), ends[0]);
  server->serve(std::move(socket));
  talk(ends[1], data, size);
  // A server still draining a closed connection sees the end of its input.
  close(ends[1]);
  server->waitUntilServed();
  // Every body has given its share of the budget back once its connection is done.
  if (!bodyBudget().take(kMaxBodyBytesInFlight)) std::abort();
  bodyBudget().giveBack(kMaxBodyBytesInFlight);
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
