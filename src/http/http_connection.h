// Serving one HTTP connection: its requests one after another, on the calling
// thread, until the peer closes, asks to close, or breaks the protocol.
//
// Only the peer is timed, by the limits of ConnectionTimeouts, never a handler.
// A connection that waits past the idle limit for a request's first byte is closed
// without a word. One whose header is not complete within the header limit from
// its first byte gets 408 and is closed. A body read, or a reply written, that
// makes no progress within the io limit ends the connection: a stalled body gets
// 408 instead of the handler's reply, a reply the peer does not take is dropped.
// The drain after a closing reply ends within kDrainTimeout.
//
// A request is refused, with a reply of the server's own and the connection
// closed, before any handler runs when it breaks the framing rules or the limits
// of RequestParser (400, 413, 431, 501, 503) or when a header shows it comes from a
// web page or names another host (403, with one log line naming that header). A
// body that passes a limit while a handler reads it gets 413 or 503 instead of the
// handler's reply.
// A body is read only when the handler asks for it ("Expect: 100-continue" is
// answered at that moment); otherwise it is read past and dropped.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>

#include "http/body_budget.h"
#include "http/http.h"

namespace photo_scorer {

// What the connections of one listener share.
struct ConnectionContext {
  const RequestMux& mux;
  // The listener's port, the only one that the Host and Origin headers may name.
  std::uint16_t port;
  BodyBudget& bodyBudget;
  // The readable bytes that follow each body a handler reads.
  std::size_t bodyPadding;
  ConnectionTimeouts timeouts;
};

void serveConnection(boost::asio::ip::tcp::socket socket, const ConnectionContext& context);

}  // namespace photo_scorer
