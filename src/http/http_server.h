// The HTTP server of the service: a TCP listener on 127.0.0.1 and an accept loop
// that serves each connection on a thread of its own, at most kMaxConnections at
// once; a connection beyond that is closed as soon as it is accepted, with a log
// line. The request bodies of all connections share one budget of
// kMaxBodyBytesInFlight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"
#include "http/request_mux.h"

namespace photo_scorer {

class HttpListener {
 public:
  // Binds 127.0.0.1:`port` (0 lets the system choose). A port outside 0 to 65535
  // is refused like any other address the system will not bind.
  static Result<std::unique_ptr<HttpListener>> listen(std::int64_t port);

  ~HttpListener();

  // The bound address, "127.0.0.1:PORT".
  std::string address() const;

  // Accepts connections for as long as the listener works; returns only with
  // the error that ended accepting. Temporary accept failures are logged and
  // retried after a pause of 5 ms that doubles up to 1 s. Each request body a
  // handler reads is followed by `bodyPadding` readable bytes (at most
  // PaddedBuffer::kMaxPadding), for the reader the handlers hand it to.
  Error serve(const RequestMux& mux, std::size_t bodyPadding);

 private:
  struct Impl;
  explicit HttpListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace photo_scorer
