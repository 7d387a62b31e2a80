// The HTTP transport of the service, which knows nothing of JSON or photos.
//
// HttpListener binds 127.0.0.1 and runs the accept loop; each connection is served
// on a thread of its own, at most kMaxConnections at once (fewer when the limit of
// open files is low), and the request bodies of all connections share one budget of
// kMaxBodyBytesInFlight, taken as their bytes arrive. A connection waits for its
// peer within the limits of ConnectionTimeouts; a handler's own work is never
// timed. RequestMux routes each
// request to the handler of its exact path. A handler sees one request as an
// HttpRequest, reads its body only when it needs it, and fills a ResponseWriter; the
// connection sends the reply once the handler has returned.
//
// Threads: routes are registered before serving and only read afterwards, so a
// RequestMux may serve any number of connection threads at once; a handler runs on
// all of them at once. An HttpRequest and its ResponseWriter belong to the one
// connection thread that serves them. A reply is held whole and sent with its
// length unless it grows past kMaxHeldReplyBytes; then it is sent as it is made,
// chunked (to an HTTP/1.0 peer: ended by closing the connection).
//
// A request is refused with a reply of the server's own, before any handler runs,
// when it breaks the framing rules or the limits (400, 413, 431, 501, 503), when its
// header or body does not arrive in time (408), or when a
// header shows that it comes from a web page or names another host (403). Paths are
// compared case-sensitively after percent-decoding each segment, so "/%68ealth" is
// "/health" while "/health/" and "/Health" are other paths. A path that is not clean
// (doubled slashes, "." or "..") is sent to its cleaned form with 307, the query
// kept; anything else unrouted gets 404. The method plays no part. A handler that
// throws has left its reply in no known state: the reply becomes 500 with the usual
// plain-text form, and one log line names the route and the exception.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// The parts of an HTTP request target that routing looks at.
struct RequestTarget {
  std::string escapedPath;  // the path as sent, percent escapes and all
  std::string path;         // the same path with every escape decoded
  std::string rawQuery;     // after the first "?", without it
};

// Splits an origin-form ("/a?b") or absolute-form ("http://host/a?b") target;
// nothing when it is neither or holds a malformed percent escape.
std::optional<RequestTarget> parseRequestTarget(std::string_view target);

// Escapes a decoded path for a "Location" header: letters, digits, "-._~" and
// "$&+,/:;=@" stay, every other byte becomes "%XX".
std::string escapePath(std::string_view path);

// Whether the escaped request path names `path` once each of its segments is
// percent-decoded.
bool pathMatches(std::string_view path, std::string_view escapedPath);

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

class ResponseWriter;

// Where a reply goes once it has grown too large to be held; implemented by the
// connection.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // Sends the body `writer` holds, and, the first time, its status and headers
  // before it. A peer that has gone takes the bytes as if it had read them.
  virtual void send(ResponseWriter& writer, bool first) = 0;
};

class ResponseWriter {
 public:
  ResponseWriter() = default;
  // A writer whose body goes to `sink` once it passes kMaxHeldReplyBytes.
  explicit ResponseWriter(ReplySink& sink) : sink_(&sink) {}

  // Replaces any earlier value of the header. No effect once the reply has started.
  void setHeader(std::string_view name, std::string value);
  // Sets the status unless one is already set.
  void writeHeader(unsigned status);
  // Appends to the body; sets status 200 first when no status is set. A body that
  // passes kMaxHeldReplyBytes starts going out at once, and from then on goes out
  // a piece at a time as it is written.
  void write(std::string_view bytes);
  // Runs once the whole reply has been handed to the connection's socket, or
  // the socket has refused it because the peer is gone.
  void afterReplySent(std::function<void()> action) { afterReplySent_ = std::move(action); }
  // Forgets the reply so far, unless part of it has gone out.
  void clear();
  // Ends a reply that has started going out and cannot be finished: the
  // connection closes without ending it, so the peer sees it cut short.
  void breakOff() { brokenOff_ = true; }

  unsigned status() const { return status_ == 0 ? 200 : status_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  std::string& body() { return body_; }
  std::function<void()>& afterReplySentAction() { return afterReplySent_; }
  // Whether part of the reply has gone out already.
  bool started() const { return started_; }
  bool brokenOff() const { return brokenOff_; }

 private:
  ReplySink* sink_ = nullptr;
  unsigned status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  std::function<void()> afterReplySent_;
  bool started_ = false;
  bool brokenOff_ = false;
};

// A plain-text error reply: "Content-Type: text/plain; charset=utf-8",
// "X-Content-Type-Options: nosniff", the status, and `message` with a line feed.
void writeError(ResponseWriter& writer, std::string_view message, unsigned status);

// A route's handler, holding what it works with. It runs on any number of
// connection threads at once.
using Handler = std::function<void(ResponseWriter&, HttpRequest&)>;

class RequestMux {
 public:
  void handle(std::string path, Handler handler);
  void serve(ResponseWriter& writer, HttpRequest& request) const;

 private:
  struct Route {
    std::string path;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// How long a connection waits for its peer; zero waits without limit.
struct ConnectionTimeouts {
  // For a request line and header block, from its first byte.
  std::chrono::seconds header = kHeaderTimeout;
  // For the first byte of the next request, or of the first.
  std::chrono::seconds idle = kIdleTimeout;
  // For the next bytes of a request body, and for the peer to take more of a reply.
  std::chrono::seconds io = kIoTimeout;
};

class HttpListener {
 public:
  // Binds 127.0.0.1:`port` (0 lets the system choose). A port outside 0 to 65535
  // is refused like any other address the system will not bind. Fixes how many
  // connections will be served at once from the soft limit of open files then.
  static Result<std::unique_ptr<HttpListener>> listen(std::int64_t port);

  ~HttpListener();

  // The bound address, "127.0.0.1:PORT".
  std::string address() const;

  // Accepts connections for as long as the listener works; returns only with
  // the error that ended accepting. Temporary accept failures are logged and
  // retried after a pause of 5 ms that doubles up to 1 s; when the process is out
  // of descriptors, a spare one kept for the purpose is let go to take the
  // connection waiting and close it, so that its peer is not left hanging. At most
  // kMaxConnections are served at once, and fewer when the soft limit of open
  // files cannot give each kDescriptorsPerConnection beside kReservedDescriptors
  // (listen logs a line with the number then). Each request body a handler reads is
  // followed by `bodyPadding` readable bytes (at most PaddedBuffer::kMaxPadding),
  // for the reader the handlers hand it to.
  Error serve(const RequestMux& mux, std::size_t bodyPadding, const ConnectionTimeouts& timeouts);

 private:
  struct Impl;
  explicit HttpListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace photo_scorer
