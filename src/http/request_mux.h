// The request multiplexer: routes a request to the handler of its exact path.
//
// Paths are compared case-sensitively after percent-decoding each segment, so
// "/%68ealth" is "/health" while "/health/" and "/Health" are other paths. A path
// that is not clean (doubled slashes, "." or "..") is never served: it is sent to
// its cleaned form with 307, the query kept. Anything else gets 404. The method
// plays no part. Routes are registered before serving and only read afterwards,
// so serve() may run on any number of threads at once.
//
// A handler that throws has left its reply in no known state: the reply becomes
// 500 with the usual plain-text form, and one log line names the route and the
// exception.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "http/http_exchange.h"

namespace photo_scorer {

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

// Whether the escaped request path names `path` once each of its segments is
// percent-decoded.
bool pathMatches(std::string_view path, std::string_view escapedPath);

}  // namespace photo_scorer
