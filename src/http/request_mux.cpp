/*
 * Serves a request in two stages: a target whose decoded path is not already clean is answered
 * with a redirect, and only a clean one is tried against the routes, in the order they were
 * registered. Cleaning works on the decoded path, matching on the escaped one, segment by segment.
 * The handler that matches runs inside a catch that turns its exceptions into an error reply.
 */
#include <algorithm>
#include <exception>

#include "common/common.h"
#include "http/http.h"
#include "http/path_clean.h"

namespace photo_scorer {

namespace {

void redirect(ResponseWriter& writer, const HttpRequest& request, std::string location) {
  // A browser following a GET shows the short note when it does not follow.
  bool withNote = request.method() == "GET" || request.method() == "HEAD";
  // Built first, because the next line moves `location` away.
  std::string note = redirectNote(location);
  writer.setHeader("Location", std::move(location));
  if (withNote) writer.setHeader("Content-Type", "text/html; charset=utf-8");
  writer.writeHeader(307);
  if (withNote) writer.write(note);
}

// Runs the handler of the route `path`. An exception it throws (memory running
// out, say) is logged, and its reply, in whatever state it was left, becomes a 500.
void dispatch(const std::string& path, const Handler& handler, ResponseWriter& writer,
              HttpRequest& request) {
  std::string failure;
  try {
    handler(writer, request);
    return;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = kUnknownHandlerFailure;
  }
  logLine(handlerFailedLine(path, failure));
  // A reply that has started is broken off, as a 500 can no longer replace it.
  if (writer.started()) return writer.breakOff();
  writer.clear();
  writeError(writer, kInternalErrorReply, 500);
}

}  // namespace

bool pathMatches(std::string_view path, std::string_view escapedPath) {
  std::size_t pathAt = 0;
  std::size_t escapedAt = 0;
  while (true) {
    std::size_t pathEnd = std::min(path.find('/', pathAt), path.size());
    std::size_t escapedEnd = std::min(escapedPath.find('/', escapedAt), escapedPath.size());
    std::expected<std::string, std::string_view> segment =
        percentDecode(escapedPath.substr(escapedAt, escapedEnd - escapedAt), PlusSign::kKept);
    // Splitting comes before decoding, so an escaped slash stays inside its segment: "/a%2Fb"
    // gives "a/b", which equals no segment of "/a/b". A bad escape matches nothing.
    if (!segment || *segment != path.substr(pathAt, pathEnd - pathAt)) return false;
    bool pathDone = pathEnd == path.size();
    bool escapedDone = escapedEnd == escapedPath.size();
    // Both must end together: "/health" against "/health/" stops here, with an empty segment left
    // over on one side.
    if (pathDone || escapedDone) return pathDone && escapedDone;
    pathAt = pathEnd + 1;
    escapedAt = escapedEnd + 1;
  }
}

void RequestMux::handle(std::string path, Handler handler) {
  routes_.push_back({std::move(path), std::move(handler)});
}

void RequestMux::serve(ResponseWriter& writer, HttpRequest& request) const {
  const RequestTarget& target = request.target();
  std::string clean = cleanPath(target.path);
  // An empty path differs from its cleaned form "/", so it is redirected too.
  if (clean != target.path) {
    std::string location = escapePath(clean);
    if (!target.rawQuery.empty()) location += "?" + target.rawQuery;
    redirect(writer, request, std::move(location));
    return;
  }
  for (const Route& route : routes_) {
    if (pathMatches(route.path, target.escapedPath)) {
      dispatch(route.path, route.handler, writer, request);
      return;
    }
  }
  writeError(writer, kNotFoundReply, 404);
}

}  // namespace photo_scorer
