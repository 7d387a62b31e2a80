/*
 * Sends blocking HTTP requests over one kept-alive connection to a host and port. get and post
 * both go through request, which opens the socket when State says it is closed, writes, reads the
 * reply, and closes the socket again on an error or when the reply ends the connection. The open
 * flag, the socket and the read buffer carry over from one request to the next, so requests must
 * not overlap. splitHostPort stands apart and cuts an address into a host and a port.
 */
#include "client/http_connection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <limits>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The ways a kept-alive connection that the other side has closed shows itself.
bool closedByPeer(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

}  // namespace

struct HttpConnection::State {
  std::string host;
  std::string port;
  // Declared before socket, which is built from it and must be destroyed first.
  asio::io_context io;
  tcp::socket socket{io};
  beast::flat_buffer buffer;
  bool open = false;
};

HttpConnection::HttpConnection(std::string host, std::string port)
    : state_(std::make_unique<State>()) {
  state_->host = std::move(host);
  state_->port = std::move(port);
}

// Defined here, where State is complete, as unique_ptr needs in order to delete it.
HttpConnection::~HttpConnection() = default;

Result<HttpReply> HttpConnection::get(std::string_view target) {
  std::string none;
  return request(false, target, none);
}

Result<HttpReply> HttpConnection::post(std::string_view target, std::string body) {
  return request(true, target, body);
}

Result<HttpReply> HttpConnection::request(bool post, std::string_view target, std::string& body) {
  State& s = *state_;
  const std::string where = s.host + ":" + s.port;
  // A connection that was already open may have been closed by the service since;
  // such a request is tried once more on a fresh connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = s.open;
    beast::error_code ec;
    if (!s.open) {
      tcp::resolver resolver(s.io);
      auto endpoints = resolver.resolve(s.host, s.port, ec);
      if (!ec) asio::connect(s.socket, endpoints, ec);
      if (ec) return Fail("cannot reach the service at " + where + ": " + ec.message());
      s.socket.set_option(tcp::no_delay(true), ec);
      s.open = true;
      // Bytes left from an earlier connection would be read as the start of this one's reply.
      s.buffer.clear();
    }
    http::request<http::string_body> req(post ? http::verb::post : http::verb::get,
                                         std::string(target), 11);
    req.set(http::field::host, where);
    if (post) {
      req.set(http::field::content_type, "application/json");
      req.body() = std::move(body);
    }
    req.keep_alive(true);
    req.prepare_payload();
    http::write(s.socket, req, ec);
    http::response_parser<http::string_body> parser;
    // Lifts Beast's default limit on the size of a body, which would make a large reply an error.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (!ec) http::read(s.socket, s.buffer, parser, ec);
    // Takes the body back even after an error, so that a second attempt can send it again.
    if (post) body = std::move(req.body());
    if (ec) {
      beast::error_code ignored;
      s.socket.close(ignored);
      s.open = false;
      // The second attempt opens its own connection, so reused is false there and its failure is
      // returned.
      if (reused && closedByPeer(ec)) continue;
      return Fail("lost the connection to the service at " + where + ": " + ec.message());
    }
    auto& res = parser.get();
    if (!res.keep_alive()) {
      beast::error_code ignored;
      s.socket.close(ignored);
      s.open = false;
    }
    return HttpReply{static_cast<int>(res.result_int()), std::move(res.body())};
  }
  return Fail("lost the connection to the service at " + where);
}

Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address) {
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) {
    return Fail("'" + std::string(address) + "' is not HOST:PORT");
  }
  std::string_view port = address.substr(colon + 1);
  if (port.find_first_not_of("0123456789") != std::string_view::npos) {
    return Fail("'" + std::string(address) + "' is not HOST:PORT");
  }
  std::string_view host = address.substr(0, colon);
  // An IPv6 address loses its brackets: "[::1]:8080" gives host "::1" and port "8080".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::pair{std::string(host), std::string(port)};
}
