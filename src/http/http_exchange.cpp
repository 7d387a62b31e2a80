#include "http/http.h"

#include <boost/beast/core/string.hpp>

namespace photo_scorer {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return boost::beast::iequals({a.data(), a.size()}, {b.data(), b.size()});
}

}  // namespace

void ResponseWriter::setHeader(std::string_view name, std::string value) {
  for (auto& [existing, existingValue] : headers_) {
    if (sameName(existing, name)) {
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
  writeHeader(200);
  body_.append(bytes);
}

void writeError(ResponseWriter& writer, std::string_view message, unsigned status) {
  writer.setHeader("Content-Type", "text/plain; charset=utf-8");
  writer.setHeader("X-Content-Type-Options", "nosniff");
  writer.writeHeader(status);
  std::string body(message);
  body.push_back('\n');
  writer.write(body);
}

}  // namespace photo_scorer
