#include "http/http.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <thread>

#include "common/common.h"
#include "http/body_budget.h"
#include "http/http_connection.h"
#include "http/open_files.h"
#include "platform/platform.h"

namespace photo_scorer {

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// The system's message in the lower case of the rest of the line.
std::string errorText(const error_code& ec) {
  std::string text = ec.message();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// Failures that pass by themselves: out of descriptors or buffers, or a peer
// that gave up before its connection was taken. Compared as the system's errors
// mean them, so that Windows' own codes for them count alike.
bool isTemporary(const error_code& ec) {
  if (ec.category() != boost::system::system_category()) return false;
  using boost::system::errc::errc_t;
  for (errc_t temporary :
       {errc_t::interrupted, errc_t::resource_unavailable_try_again,
        errc_t::too_many_files_open, errc_t::too_many_files_open_in_system,
        errc_t::no_buffer_space, errc_t::not_enough_memory, errc_t::connection_aborted,
        errc_t::connection_reset, errc_t::timed_out, errc_t::protocol_error}) {
    if (ec == temporary) return true;
  }
  return false;
}

bool isOutOfDescriptors(const error_code& ec) {
  return ec.category() == boost::system::system_category() &&
         (ec == boost::system::errc::too_many_files_open ||
          ec == boost::system::errc::too_many_files_open_in_system);
}

// Takes a connection that waits to be accepted while the process has no
// descriptor for it, in the place of the spare one, and closes it at once, so
// that its peer learns at once rather than waits. Takes none when none waits.
void shedWaitingConnection(tcp::acceptor& acceptor, SpareDescriptor& spare) {
  if (!spare.release()) return;
  tcp::socket socket(acceptor.get_executor());
  error_code ec;
  acceptor.non_blocking(true, ec);
  if (!ec) acceptor.accept(socket, ec);
  error_code ignored;
  acceptor.non_blocking(false, ignored);
  if (!ec) {
    logLine(kNoDescriptorFreeLine);
    socket.close(ignored);
  }
  spare.retake();
}

}  // namespace

struct HttpListener::Impl {
  boost::asio::io_context context;
  tcp::acceptor acceptor{context};
  std::string address;
  std::uint16_t port = 0;
  BodyBudget bodyBudget{kMaxBodyBytesInFlight};
  // Connections being served; each thread counts itself out when it ends.
  std::atomic<std::size_t> connections{0};
  // How many may be served at once, fixed at start-up by the limit of open files.
  std::size_t maxConnections = kMaxConnections;
  // Opened at start-up, so that it holds one of the lowest descriptor numbers.
  SpareDescriptor spare;
};

HttpListener::HttpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpListener::~HttpListener() = default;

Result<std::unique_ptr<HttpListener>> HttpListener::listen(std::int64_t port) {
  if (port < 0 || port > 65535) {
    return fail(invalidPortError(port));
  }
  auto impl = std::make_unique<Impl>();
  std::string wanted = "127.0.0.1:" + std::to_string(port);
  tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                         static_cast<unsigned short>(port));
  error_code ec;
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (ec) return fail(listenError(wanted, "socket", errorText(ec)));
  impl->acceptor.bind(endpoint, ec);
  if (ec) return fail(listenError(wanted, "bind", errorText(ec)));
  impl->acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(listenError(wanted, "listen", errorText(ec)));
  tcp::endpoint bound = impl->acceptor.local_endpoint(ec);
  if (ec) return fail(listenError(wanted, {}, errorText(ec)));
  impl->port = bound.port();
  impl->address = "127.0.0.1:" + std::to_string(impl->port);
  const std::uint64_t openFiles = openFileLimit();
  impl->maxConnections = connectionCap(openFiles);
  if (impl->maxConnections < kMaxConnections) {
    logLine(connectionCapLine(impl->maxConnections, openFiles));
  }
  return std::unique_ptr<HttpListener>(new HttpListener(std::move(impl)));
}

std::string HttpListener::address() const { return impl_->address; }

Error HttpListener::serve(const RequestMux& mux, std::size_t bodyPadding,
                          const ConnectionTimeouts& timeouts) {
  using std::chrono::milliseconds;
  const ConnectionContext context{mux, impl_->port, impl_->bodyBudget, bodyPadding, timeouts};
  const std::size_t maxConnections = impl_->maxConnections;
  milliseconds delay{0};
  while (true) {
    tcp::socket socket(impl_->context);
    error_code ec;
    impl_->acceptor.accept(socket, ec);
    if (ec) {
      std::string text = acceptError(impl_->address, errorText(ec));
      if (!isTemporary(ec)) return Error(text);
      delay = delay.count() == 0 ? milliseconds(5) : std::min(delay * 2, milliseconds(1000));
      logLine(acceptRetryLine(text, delay));
      if (isOutOfDescriptors(ec)) shedWaitingConnection(impl_->acceptor, impl_->spare);
      std::this_thread::sleep_for(delay);
      continue;
    }
    delay = milliseconds(0);
    if (impl_->connections.load() >= maxConnections) {
      logLine(connectionRefusedLine(maxConnections));
      socket.close(ec);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    impl_->connections.fetch_add(1);
    try {
      std::thread([socket = std::move(socket), context,
                   &connections = impl_->connections]() mutable {
        serveConnection(std::move(socket), context);
        connections.fetch_sub(1);
      }).detach();
    } catch (const std::system_error& error) {
      // No thread to serve it: the connection is dropped, the listener goes on.
      impl_->connections.fetch_sub(1);
      logLine(kCannotServeConnection + std::string(error.what()));
    }
  }
}

}  // namespace photo_scorer
