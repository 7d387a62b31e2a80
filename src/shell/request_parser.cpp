#include "shell/request_parser.h"

#include <boost/system/error_code.hpp>
#include <cstdint>

namespace http = boost::beast::http;

namespace {

constexpr std::uint32_t kHeaderLimit = (1u << 20) + 4096;
// The largest limit rather than none: this Beast compares a declared length with
// an absent limit as if it exceeded it.
constexpr std::uint64_t kNoBodyLimit = UINT64_MAX;

boost::beast::error_code outOfMemory() {
  return boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
}

}  // namespace

RequestParser::RequestParser() {
  header_limit(kHeaderLimit);
  body_limit(kNoBodyLimit);
}

void RequestParser::on_request_impl(http::verb method, string_view methodText, string_view target,
                                    int version, error_code& ec) {
  ec = {};
  method_ = method;
  methodText_.assign(methodText.data(), methodText.size());
  target_.assign(target.data(), target.size());
  version_ = version;
}

void RequestParser::on_response_impl(int, string_view, int, error_code& ec) {
  ec = http::error::bad_version;  // a request parser never reads a status line
}

void RequestParser::on_field_impl(http::field name, string_view, string_view value,
                                  error_code& ec) {
  ec = {};
  if (name != http::field::expect) return;
  if (expect_) {
    expect_->append(", ");
  } else {
    expect_.emplace();
  }
  expect_->append(value.data(), value.size());
}

void RequestParser::on_header_impl(error_code& ec) { ec = {}; }

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length,
                                      error_code& ec) {
  ec = {};
  // A declared length is reserved at once, so the body is never moved.
  if (keepBody_ && length && (*length > SIZE_MAX || !body_.reserve(*length))) ec = outOfMemory();
}

std::size_t RequestParser::on_body_impl(string_view bytes, error_code& ec) {
  ec = {};
  if (keepBody_ && !body_.append(bytes.data(), bytes.size())) {
    ec = outOfMemory();
    return 0;
  }
  return bytes.size();
}

void RequestParser::on_chunk_header_impl(std::uint64_t, string_view, error_code& ec) { ec = {}; }

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view bytes, error_code& ec) {
  return on_body_impl(bytes, ec);
}

void RequestParser::on_finish_impl(error_code& ec) { ec = {}; }
