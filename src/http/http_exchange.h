// One request and its reply as the handlers see them, apart from the socket.
//
// A handler reads the request body only when it needs it (the connection then
// fetches it) and fills a ResponseWriter; the connection sends the reply once
// the handler has returned. Both objects belong to one connection's thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "http/request_target.h"

namespace photo_scorer {

// Where a request's body comes from; implemented by the connection.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The whole body, followed by as many readable bytes as the server was told to
  // pad bodies with, and valid until the reply is sent; or why it could not be read.
  virtual Result<std::string_view> read() = 0;
};

class HttpRequest {
 public:
  // `clientGone` tells whether the client has closed its connection; without
  // it the client counts as present.
  HttpRequest(std::string method, RequestTarget target, BodySource& body,
              std::function<bool()> clientGone = {})
      : method_(std::move(method)),
        target_(std::move(target)),
        body_(body),
        clientGone_(std::move(clientGone)) {}

  const std::string& method() const { return method_; }
  const RequestTarget& target() const { return target_; }
  Result<std::string_view> readBody() { return body_.read(); }
  // Whether the client has closed its connection, so that no reply will be read.
  // Cheap enough to ask before each step of a long request.
  bool clientGone() const { return clientGone_ && clientGone_(); }

 private:
  std::string method_;
  RequestTarget target_;
  BodySource& body_;
  std::function<bool()> clientGone_;
};

class ResponseWriter {
 public:
  // Replaces any earlier value of the header.
  void setHeader(std::string_view name, std::string value);
  // Sets the status unless one is already set.
  void writeHeader(unsigned status);
  // Appends to the body; sets status 200 first when no status is set.
  void write(std::string_view bytes);
  // Runs once the whole reply has been handed to the connection's socket, or
  // the socket has refused it because the peer is gone.
  void afterReplySent(std::function<void()> action) { afterReplySent_ = std::move(action); }

  unsigned status() const { return status_ == 0 ? 200 : status_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  std::string& body() { return body_; }
  std::function<void()>& afterReplySentAction() { return afterReplySent_; }

 private:
  unsigned status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  std::function<void()> afterReplySent_;
};

// A plain-text error reply: "Content-Type: text/plain; charset=utf-8",
// "X-Content-Type-Options: nosniff", the status, and `message` with a line feed.
void writeError(ResponseWriter& writer, std::string_view message, unsigned status);

}  // namespace photo_scorer
