#include "shell/http_connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <ctime>
#include <optional>
#include <string>

#include "shell/request_parser.h"

namespace http = boost::beast::http;
using boost::asio::ip::tcp;
using boost::beast::error_code;

namespace {

// Beast reads no more at a time than the free room in the connection's buffer
// (at least 512 bytes, at most 64 KiB); a buffer that starts this large keeps a
// body of hundreds of megabytes from costing a system call per 512 bytes.
constexpr std::size_t kReadBufferSize = 64 * 1024;

// How much a closing connection reads past, so that the peer is not reset
// before it has read the reply.
constexpr std::size_t kDrainLimit = 256 * 1024;

std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, length);
}

// Sends FIN after the reply, then reads what the peer still sends until it
// closes, so that closing never turns into a reset that loses the reply.
void closeGracefully(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  char scratch[16 * 1024];
  std::size_t drained = 0;
  while (!ec && drained < kDrainLimit)
    drained += socket.read_some(boost::asio::buffer(scratch), ec);
  socket.close(ec);
}

bool isProtocolError(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// A reply the server writes of its own, for requests it cannot hand on.
void replyAndClose(tcp::socket& socket, http::status status) {
  http::response<http::string_body> reply{status, 11};
  reply.set(http::field::content_type, "text/plain; charset=utf-8");
  reply.set(http::field::connection, "close");
  reply.body() = std::to_string(static_cast<unsigned>(status)) + " " +
                 std::string(http::obsolete_reason(status));
  reply.prepare_payload();
  error_code ec;
  http::write(socket, reply, ec);
  closeGracefully(socket);
}

// The body of the request being served, fetched from the socket on demand.
class ConnectionBody : public BodySource {
 public:
  ConnectionBody(tcp::socket& socket, boost::beast::flat_buffer& buffer, RequestParser& parser,
                 bool expectsContinue)
      : socket_(socket), buffer_(buffer), parser_(parser), expectsContinue_(expectsContinue) {}

  Result<std::string_view> read() override {
    if (state_ == State::kUnread) {
      state_ = State::kFailed;
      if (!parser_.is_done() && expectsContinue_) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        error_code ec;
        boost::asio::write(socket_, boost::asio::buffer(kContinue), ec);
        if (ec) return fail(ec);
      }
      error_code ec;
      http::read(socket_, buffer_, parser_, ec);
      if (ec) return fail(ec);
      state_ = State::kRead;
    }
    if (state_ == State::kFailed) return Fail(failure_);
    return parser_.body().view();
  }

  // Reads past a body the handler left unread. False when the connection cannot
  // serve another request.
  bool finish() {
    if (state_ == State::kRead) return true;
    if (state_ == State::kFailed) return false;
    if (parser_.is_done()) return true;
    // The peer waits for our word before it sends the body; closing is cheaper.
    if (expectsContinue_) return false;
    parser_.keepBody(false);
    error_code ec;
    http::read(socket_, buffer_, parser_, ec);
    return !ec;
  }

 private:
  enum class State { kUnread, kRead, kFailed };

  std::unexpected<Error> fail(const error_code& ec) {
    failure_ = ec.message();
    return Fail(failure_);
  }

  tcp::socket& socket_;
  boost::beast::flat_buffer& buffer_;
  RequestParser& parser_;
  bool expectsContinue_;
  State state_ = State::kUnread;
  std::string failure_;
};

// Writes the handler's reply; for HEAD the header alone. False when the peer
// is gone.
bool sendReply(tcp::socket& socket, ResponseWriter& writer, bool headOnly, bool keepAlive,
               bool http10) {
  http::response<http::string_body> reply{static_cast<http::status>(writer.status()), 11};
  for (const auto& [name, value] : writer.headers()) reply.set(name, value);
  reply.set(http::field::date, httpDate());
  if (!keepAlive) {
    reply.set(http::field::connection, "close");
  } else if (http10) {
    reply.set(http::field::connection, "keep-alive");
  }
  reply.body() = std::move(writer.body());
  reply.content_length(reply.body().size());
  http::response_serializer<http::string_body> serializer{reply};
  error_code ec;
  if (headOnly) {
    http::write_header(socket, serializer, ec);
  } else {
    http::write(socket, serializer, ec);
  }
  return !ec;
}

void serveRequests(tcp::socket& socket, const RequestMux& mux) {
  boost::beast::flat_buffer buffer;
  buffer.reserve(kReadBufferSize);
  while (true) {
    RequestParser parser;
    error_code ec;
    http::read_header(socket, buffer, parser, ec);
    if (ec == http::error::header_limit) {
      return replyAndClose(socket, http::status::request_header_fields_too_large);
    }
    if (isProtocolError(ec)) return replyAndClose(socket, http::status::bad_request);
    if (ec) return;

    std::optional<RequestTarget> target = parseRequestTarget(parser.target());
    if (!target) return replyAndClose(socket, http::status::bad_request);
    bool expectsContinue = false;
    if (parser.expect()) {
      if (!boost::beast::iequals(*parser.expect(), "100-continue")) {
        return replyAndClose(socket, http::status::expectation_failed);
      }
      // An HTTP/1.0 peer does not wait for 100, so it gets none.
      expectsContinue = parser.version() >= 11;
    }
    bool keepAlive = parser.keep_alive();
    bool http10 = parser.version() < 11;
    bool headOnly = parser.method() == http::verb::head;

    ConnectionBody body(socket, buffer, parser, expectsContinue);
    HttpRequest request(parser.methodText(), std::move(*target), body);
    ResponseWriter writer;
    mux.serve(writer, request);
    if (!body.finish()) keepAlive = false;
    bool sent = sendReply(socket, writer, headOnly, keepAlive, http10);
    // Runs even when the peer is gone: the request was served all the same.
    if (auto& action = writer.afterReplySentAction()) {
      socket.shutdown(tcp::socket::shutdown_send, ec);
      action();
    }
    if (!sent) return;
    if (!keepAlive) return closeGracefully(socket);
  }
}

}  // namespace

void serveConnection(tcp::socket socket, const RequestMux& mux) {
  // Failures stay within this connection: the others and the listener go on.
  try {
    serveRequests(socket, mux);
  } catch (const std::exception&) {
    error_code ec;
    socket.close(ec);
  }
}
