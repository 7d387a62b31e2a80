// The client's keep-alive HTTP/1.1 connection to the service, used by one thread at
// a time.
//
// The connection is opened on the first request and opened again when a kept-alive
// connection turns out to have been closed by the other side. A request on a reused
// connection that the service closed before sending any byte of the reply is sent
// once more on a fresh one; a reply cut off after its first byte fails the request.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

struct ServiceReply {
  int status = 0;
  std::string body;
};

class ServiceConnection {
 public:
  // `host` and `port` as in "127.0.0.1" and "8080". With a non-zero `replyTimeout` a
  // request fails when the other side stays silent that long; without, it waits as
  // long as the service takes (scoring a batch has no upper bound).
  ServiceConnection(std::string host, std::string port,
                    std::chrono::seconds replyTimeout = std::chrono::seconds(0));
  ~ServiceConnection();
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;

  Result<ServiceReply> get(std::string_view target);
  // The body is sent as it is, without being copied.
  Result<ServiceReply> post(std::string_view target, std::string_view body);

 private:
  struct State;
  Result<ServiceReply> request(bool post, std::string_view target, std::string_view body);
  std::unique_ptr<State> state_;
};

// Splits "HOST:PORT" at its last colon; an IPv6 host comes in brackets ("[::1]:8080"),
// and loses them. The port is a number from 1 to 65535. An error names what is wrong.
Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address);

// "HOST:PORT" again, with an IPv6 host in brackets.
std::string joinHostPort(std::string_view host, std::string_view port);

}  // namespace photo_scorer
