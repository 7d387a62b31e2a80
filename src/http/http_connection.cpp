#include "http/http_connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "common/common.h"
#include "http/request_origin.h"
#include "http/request_parser.h"
#include "http/timed_socket.h"

namespace photo_scorer {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;
using boost::beast::error_code;
using Clock = TimedSocket::Clock;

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

// The moment `limit` from now; none for a zero limit.
Clock::time_point deadlineAfter(std::chrono::seconds limit) {
  return limit == std::chrono::seconds::zero() ? Clock::time_point::max() : Clock::now() + limit;
}

// The replies to a peer too slow to send its request.
Refusal headerTimedOut(std::chrono::seconds limit) {
  return {http::status::request_timeout, headerTimedOutReply(limit)};
}

Refusal bodyTimedOut(std::chrono::seconds limit) {
  return {http::status::request_timeout, bodyTimedOutReply(limit)};
}

// Sends FIN after the reply, then reads what the peer still sends until it
// closes, so that closing never turns into a reset that loses the reply.
void closeGracefully(TimedSocket& socket) {
  socket.shutdownSend();
  socket.limitUntil(Clock::now() + kDrainTimeout);
  error_code ec;
  char scratch[16 * 1024];
  std::size_t drained = 0;
  while (!ec && drained < kDrainLimit)
    drained += socket.read_some(boost::asio::buffer(scratch), ec);
  socket.close();
}

// The body of the request being served, fetched from the socket on demand.
class ConnectionBody : public BodySource {
 public:
  // `ioTimeout` is the socket's limit on each read, named by a refusal.
  ConnectionBody(TimedSocket& socket, boost::beast::flat_buffer& buffer, RequestParser& parser,
                 bool expectsContinue, std::chrono::seconds ioTimeout)
      : socket_(socket),
        buffer_(buffer),
        parser_(parser),
        expectsContinue_(expectsContinue),
        ioTimeout_(ioTimeout) {}

  Result<std::string_view> read() override {
    if (state_ == State::kUnread) {
      state_ = State::kFailed;
      if (!parser_.is_done() && expectsContinue_) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        error_code ec;
        boost::asio::write(socket_, boost::asio::buffer(kContinue), ec);
        if (ec) return readFailure(ec);
      }
      error_code ec;
      http::read(socket_, buffer_, parser_, ec);
      if (ec) return readFailure(ec);
      state_ = State::kRead;
    }
    if (state_ == State::kFailed) return fail(failure_);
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
    if (ec) noteLimit(ec);
    return !ec;
  }

  // The refusal owed instead of the handler's reply when the body passed the
  // size limit or the shared budget while it was read, or stopped coming.
  const std::optional<Refusal>& limitRefusal() const { return limitRefusal_; }

 private:
  enum class State { kUnread, kRead, kFailed };

  std::unexpected<Error> readFailure(const error_code& ec) {
    noteLimit(ec);
    failure_ = ec.message();
    return fail(failure_);
  }

  void noteLimit(const error_code& ec) {
    if (ec == boost::asio::error::timed_out) {
      limitRefusal_ = bodyTimedOut(ioTimeout_);
      return;
    }
    std::optional<Refusal> refusal = parser_.refusal(ec);
    if (refusal && (refusal->status == http::status::payload_too_large ||
                    refusal->status == http::status::service_unavailable)) {
      limitRefusal_ = std::move(refusal);
    }
  }

  TimedSocket& socket_;
  boost::beast::flat_buffer& buffer_;
  RequestParser& parser_;
  bool expectsContinue_;
  std::chrono::seconds ioTimeout_;
  State state_ = State::kUnread;
  std::string failure_;
  std::optional<Refusal> limitRefusal_;
};

// The status line and header fields of the handler's reply, with its Date and
// what the connection says of itself.
http::response_header<> replyHeader(ResponseWriter& writer, bool keepAlive, bool http10) {
  http::response_header<> header;
  header.version(11);
  header.result(static_cast<http::status>(writer.status()));
  for (const auto& [name, value] : writer.headers()) header.set(name, value);
  header.set(http::field::date, httpDate());
  if (!keepAlive) {
    header.set(http::field::connection, "close");
  } else if (http10) {
    header.set(http::field::connection, "keep-alive");
  }
  return header;
}

// Writes the handler's reply whole, with its length; for HEAD the header alone.
// False when the peer is gone.
bool sendReply(TimedSocket& socket, ResponseWriter& writer, bool headOnly, bool keepAlive,
               bool http10) {
  http::response<http::string_body> reply{replyHeader(writer, keepAlive, http10)};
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

// A reply sent as it is made, for one that grew too large to hold: chunked, or
// to an HTTP/1.0 peer ended by closing the connection, which then closes after it.
class StreamedReply : public ReplySink {
 public:
  // `keepAlive` is what the connection would do after a reply of known length.
  StreamedReply(TimedSocket& socket, const RequestParser& parser, bool headOnly, bool keepAlive,
                bool http10)
      : socket_(socket),
        parser_(parser),
        headOnly_(headOnly),
        http10_(http10),
        keepAlive_(keepAlive && !http10) {}

  void send(ResponseWriter& writer, bool first) override {
    if (first) {
      // Whatever is left of a body not read whole would be taken for the next
      // request; the connection closes after this reply instead.
      if (!parser_.is_done()) keepAlive_ = false;
      sendHeader(writer);
    }
    if (!headOnly_ && !writer.body().empty()) {
      if (http10_) {
        write(writer.body());
      } else {
        std::string size = chunkSize(writer.body().size());
        write(size);
        write(writer.body());
        write("\r\n");
      }
    }
  }

  // Sends what the writer still holds and ends the reply. False when the peer
  // is gone.
  bool finish(ResponseWriter& writer) {
    send(writer, false);
    if (!headOnly_ && !http10_) write("0\r\n\r\n");
    return !failed_;
  }

  // Whether the connection may serve another request after this reply.
  bool keepAlive() const { return keepAlive_; }

  // Whether the peer has refused the reply's bytes.
  bool failed() const { return failed_; }

 private:
  static std::string chunkSize(std::size_t size) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, size, 16);
    return std::string(digits, end) + "\r\n";
  }

  void sendHeader(ResponseWriter& writer) {
    http::response<http::empty_body> reply{replyHeader(writer, keepAlive_, http10_)};
    if (!http10_) reply.chunked(true);
    http::response_serializer<http::empty_body> serializer{reply};
    error_code ec;
    if (!failed_) http::write_header(socket_, serializer, ec);
    if (ec) failed_ = true;
  }

  void write(std::string_view bytes) {
    if (failed_) return;
    error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) failed_ = true;
  }

  TimedSocket& socket_;
  const RequestParser& parser_;
  bool headOnly_;
  bool http10_;
  bool keepAlive_;
  bool failed_ = false;
};

// A reply the server writes of its own, for a request it will not hand on; the
// connection closes after it.
void replyAndClose(TimedSocket& socket, const Refusal& refusal) {
  ResponseWriter writer;
  writeError(writer, refusal.text, static_cast<unsigned>(refusal.status));
  sendReply(socket, writer, false, false, false);
  closeGracefully(socket);
}

// Reads the request line and header block as http::read_header does, but hands
// the bytes to the parser through putHeader, which counts all of them against
// the header limit. Waits for the first byte within the idle limit, and for the
// rest of the header within the header limit from the moment that byte is seen.
// Returns whether any byte of the request came.
bool readHeader(TimedSocket& socket, boost::beast::flat_buffer& buffer, RequestParser& parser,
                const ConnectionTimeouts& timeouts, error_code& ec) {
  bool begun = false;
  socket.limitUntil(deadlineAfter(timeouts.idle));
  while (true) {
    if (buffer.size() != 0) {
      if (!begun) socket.limitUntil(deadlineAfter(timeouts.header));
      begun = true;
      buffer.consume(parser.putHeader(buffer.data(), ec));
      if (ec != http::error::need_more) return begun;
    }
    std::size_t got =
        socket.read_some(buffer.prepare(boost::beast::read_size(buffer, kReadBufferSize)), ec);
    buffer.commit(got);
    if (ec == boost::asio::error::eof) {
      ec = parser.got_some() ? http::error::partial_message : http::error::end_of_stream;
      return begun;
    }
    if (ec) return begun;
  }
}

// The 403 for a request that comes from a web page or names another host, and
// its log line, naming the header that gave it away.
Refusal refuseForeign(const RequestParser& parser, const ForeignHeader& header) {
  logLine(foreignRequestLine(parser.methodText(), parser.target(), header.name, header.value));
  return {http::status::forbidden, foreignRequestReply(header.name)};
}

void serveRequests(TimedSocket& socket, const ConnectionContext& context) {
  boost::beast::flat_buffer buffer;
  buffer.reserve(kReadBufferSize);
  while (true) {
    RequestParser parser(context.bodyBudget, context.bodyPadding);
    error_code ec;
    const bool begun = readHeader(socket, buffer, parser, context.timeouts, ec);
    // From here on, until the next request, each read of the body and each write
    // of a reply waits for its progress within the io limit.
    socket.limitEachCall(context.timeouts.io);
    if (ec == boost::asio::error::timed_out) {
      // A header cut short is answered, as servers that tell a slow client why
      // do; a connection that sent nothing is closed without a word, as every
      // server closes an idle one.
      if (begun) replyAndClose(socket, headerTimedOut(context.timeouts.header));
      return;
    }
    if (ec) {
      if (std::optional<Refusal> refusal = parser.refusal(ec)) replyAndClose(socket, *refusal);
      return;
    }

    std::optional<RequestTarget> target = parseRequestTarget(parser.target());
    if (!target) return replyAndClose(socket, {http::status::bad_request, kBadRequestReply});
    if (std::optional<ForeignHeader> header = foreignHeader(parser.originHeaders(), context.port)) {
      return replyAndClose(socket, refuseForeign(parser, *header));
    }
    bool expectsContinue = false;
    if (parser.expect()) {
      if (!boost::beast::iequals(*parser.expect(), "100-continue")) {
        return replyAndClose(socket, {http::status::expectation_failed, kExpectationFailedReply});
      }
      // An HTTP/1.0 peer does not wait for 100, so it gets none.
      expectsContinue = parser.version() >= 11;
    }
    bool keepAlive = parser.keep_alive();
    bool http10 = parser.version() < 11;
    bool headOnly = parser.method() == http::verb::head;

    ConnectionBody body(socket, buffer, parser, expectsContinue, context.timeouts.io);
    StreamedReply streamed(socket, parser, headOnly, keepAlive, http10);
    HttpRequest request(parser.methodText(), std::move(*target), body,
                        [&] { return streamed.failed() || socket.peerGone(); });
    ResponseWriter writer(streamed);
    context.mux.serve(writer, request);
    if (writer.brokenOff()) return;
    if (!body.finish()) keepAlive = false;
    const std::optional<Refusal>& refusal = body.limitRefusal();
    if (refusal && !writer.started()) {
      writer.clear();
      writeError(writer, refusal->text, static_cast<unsigned>(refusal->status));
    }
    bool sent = writer.started() ? streamed.finish(writer)
                                 : sendReply(socket, writer, headOnly, keepAlive, http10);
    if (writer.started()) keepAlive = keepAlive && streamed.keepAlive();
    // Runs even when the peer is gone: the request was served all the same.
    if (auto& action = writer.afterReplySentAction()) {
      socket.shutdownSend();
      action();
    }
    if (!sent) return;
    if (!keepAlive) return closeGracefully(socket);
  }
}

}  // namespace

void serveConnection(tcp::socket socket, const ConnectionContext& context) {
  TimedSocket timed(std::move(socket));
  // Failures stay within this connection: the others and the listener go on.
  try {
    serveRequests(timed, context);
  } catch (const std::exception&) {
    timed.close();
  }
}

}  // namespace photo_scorer
