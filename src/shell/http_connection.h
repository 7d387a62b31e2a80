// Serving one HTTP connection: its requests one after another, on the calling
// thread, until the peer closes, asks to close, or breaks the protocol.
//
// There are no time limits. A request line and header block over 1 MiB + 4 KiB
// get 431 and the connection closes; bodies have no limit and may be chunked.
// A body is read only when the handler asks for it ("Expect: 100-continue" is
// answered at that moment); otherwise it is read past and dropped.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "shell/request_mux.h"

void serveConnection(boost::asio::ip::tcp::socket socket, const RequestMux& mux);
