#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <cstdint>
#include <limits>

#include "service_client/service_client.h"

namespace photo_scorer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Room for the reply's bytes as they arrive: a read takes at most what the buffer has
// room for, so an empty buffer would read a large reply 512 bytes at a time.
constexpr std::size_t kReadBufferSize = 64 * 1024;

// The ways a connection that the other side has closed shows itself.
bool closedByPeer(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

}  // namespace

struct ServiceConnection::State {
  std::string host;
  std::string port;
  std::chrono::seconds replyTimeout{0};
  asio::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;
  bool open = false;

  // Each step runs as an asynchronous operation on this thread's own io_context, so
  // that the stream's deadline, when there is one, can cut it short.
  void armDeadline() {
    if (replyTimeout.count() > 0) {
      stream.expires_after(replyTimeout);
    } else {
      stream.expires_never();
    }
  }

  void runToCompletion() {
    io.restart();
    io.run();
  }

  beast::error_code connect() {
    beast::error_code result;
    tcp::resolver resolver(io);
    auto endpoints = resolver.resolve(host, port, result);
    if (result) return result;
    armDeadline();
    stream.async_connect(endpoints,
                         [&](beast::error_code ec, const tcp::endpoint&) { result = ec; });
    runToCompletion();
    if (!result) stream.socket().set_option(tcp::no_delay(true), result);
    return result;
  }

  beast::error_code exchange(http::request<http::span_body<const char>>& request,
                             http::response_parser<http::string_body>& parser) {
    beast::error_code result;
    armDeadline();
    http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
      if (ec) {
        result = ec;
        return;
      }
      http::async_read(stream, buffer, parser,
                       [&](beast::error_code readEc, std::size_t) { result = readEc; });
    });
    runToCompletion();
    return result;
  }

  void close() {
    beast::error_code ignored;
    stream.socket().close(ignored);
    open = false;
  }
};

ServiceConnection::ServiceConnection(std::string host, std::string port,
                                     std::chrono::seconds replyTimeout)
    : state_(std::make_unique<State>()) {
  state_->host = std::move(host);
  state_->port = std::move(port);
  state_->replyTimeout = replyTimeout;
  state_->buffer.reserve(kReadBufferSize);
}

ServiceConnection::~ServiceConnection() = default;

Result<ServiceReply> ServiceConnection::get(std::string_view target) {
  return request(false, target, {});
}

Result<ServiceReply> ServiceConnection::post(std::string_view target, std::string_view body) {
  return request(true, target, body);
}

Result<ServiceReply> ServiceConnection::request(bool post, std::string_view target,
                                                std::string_view body) {
  State& s = *state_;
  // Also the Host header, where an IPv6 address keeps its brackets.
  const std::string where = joinHostPort(s.host, s.port);
  auto failure = [&](const std::string& what, const beast::error_code& ec) {
    if (ec == beast::error::timeout) {
      return fail("no answer from " + where + " within " + std::to_string(s.replyTimeout.count()) +
                  " s");
    }
    return fail(what + where + ": " + ec.message());
  };
  // A kept-alive connection may have been closed by the service while it was idle:
  // a request that meets such a close before any byte of its reply is tried once
  // more on a fresh connection. A reply cut off midway is never asked for again,
  // since the service may have scored and stored its photos.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = s.open;
    if (!s.open) {
      if (auto ec = s.connect()) {
        s.close();
        return failure("cannot reach the service at ", ec);
      }
      s.open = true;
      s.buffer.clear();
    }
    http::request<http::span_body<const char>> req(post ? http::verb::post : http::verb::get,
                                                   std::string(target), 11);
    req.set(http::field::host, where);
    if (post) {
      req.set(http::field::content_type, "application/json");
      req.body() = beast::span<const char>(body.data(), body.size());
    }
    req.keep_alive(true);
    req.prepare_payload();
    http::response_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::error_code ec = s.exchange(req, parser);
    if (ec) {
      s.close();
      if (reused && !parser.got_some() && closedByPeer(ec)) continue;
      return failure("lost the connection to the service at ", ec);
    }
    auto& res = parser.get();
    if (!res.keep_alive()) s.close();
    return ServiceReply{static_cast<int>(res.result_int()), std::move(res.body())};
  }
  return fail("lost the connection to the service at " + where);
}

Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address) {
  auto notHostPort = fail("'" + std::string(address) + "' is not HOST:PORT");
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return notHostPort;
  std::string_view port = address.substr(colon + 1);
  unsigned portNumber = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
  if (port.empty() || port.front() == '+' || ec != std::errc() ||
      end != port.data() + port.size() || portNumber < 1 || portNumber > 65535) {
    return notHostPort;
  }
  std::string_view host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    // A scheme ("http://...") or an IPv6 address without its brackets.
    return notHostPort;
  }
  if (host.empty() || host.find_first_of("/[]@ ") != std::string_view::npos) return notHostPort;
  return std::pair{std::string(host), std::string(port)};
}

std::string joinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) {
    return "[" + std::string(host) + "]:" + std::string(port);
  }
  return std::string(host) + ":" + std::string(port);
}

}  // namespace photo_scorer
