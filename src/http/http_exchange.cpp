/*
 * Collects a handler's reply in memory and, once the body reaches a threshold, passes it to the
 * sink piece by piece. From the first piece on, status and headers are settled, so setHeader and
 * clear do nothing.
 */
#include "http/http.h"

#include <boost/beast/core/string.hpp>

namespace photo_scorer {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return boost::beast::iequals({a.data(), a.size()}, {b.data(), b.size()});
}

}  // namespace

void ResponseWriter::setHeader(std::string_view name, std::string value) {
  if (started_) return;
  for (auto& [existing, existingValue] : headers_) {
    if (sameName(existing, name)) {
      // Names match in any letter case, and the first spelling stays.
      existingValue = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::string(name), std::move(value));
}

void ResponseWriter::writeHeader(unsigned status) {
  if (status_ == 0) status_ = status;
}

void ResponseWriter::write(std::string_view bytes) {
  // Pieces of a reply that has started go out at this size.
  constexpr std::size_t kStreamedReplyPieceBytes = 1 << 20;
  writeHeader(200);
  body_.append(bytes);
  const std::size_t sendAt = started_ ? kStreamedReplyPieceBytes : kMaxHeldReplyBytes;
  // Without a sink the body is held whole, whatever its size.
  if (sink_ == nullptr || body_.size() < sendAt) return;
  sink_->send(*this, !started_);
  started_ = true;
  body_.clear();
}

void ResponseWriter::clear() {
  if (started_) return;
  status_ = 0;
  headers_.clear();
  body_.clear();
  // An action set by the handler must not outlive the reply it belonged to.
  afterReplySent_ = nullptr;
}

// A status set earlier wins over `status`, so serveRequests calls clear() first.
void writeError(ResponseWriter& writer, std::string_view message, unsigned status) {
  writer.setHeader("Content-Type", "text/plain; charset=utf-8");
  writer.setHeader("X-Content-Type-Options", "nosniff");
  writer.writeHeader(status);
  std::string body(message);
  body.push_back('\n');
  writer.write(body);
}

}  // namespace photo_scorer
