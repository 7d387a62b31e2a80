#include "http/request_parser.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>

#include "common/common.h"

namespace photo_scorer {

namespace http = boost::beast::http;

namespace {

boost::beast::error_code outOfMemory() {
  return boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
}

// "413 Payload Too Large: `detail`", the form of every refusal the server writes
// itself.
Refusal refusalOf(http::status status, std::string_view detail = {}) {
  std::string text = std::to_string(static_cast<unsigned>(status)) + " " +
                     std::string(http::obsolete_reason(status));
  if (!detail.empty()) text.append(": ").append(detail);
  return {status, std::move(text)};
}

Refusal bothLengths() { return refusalOf(http::status::bad_request, kBothLengthsDetail); }

Refusal transferEncodingOnHttp10() {
  return refusalOf(http::status::bad_request, kTransferEncodingOnHttp10Detail);
}

Refusal otherTransferEncoding() {
  return refusalOf(http::status::not_implemented, kOtherTransferEncodingDetail);
}

Refusal foldedLine() { return refusalOf(http::status::bad_request, kFoldedLineDetail); }

Refusal bodyTooLarge() { return refusalOf(http::status::payload_too_large, bodyTooLargeDetail()); }

Refusal budgetSpent() {
  return refusalOf(http::status::service_unavailable, bodyBudgetSpentDetail());
}

// Whether the raw field line that starts with `name` goes on on the next line,
// which begins with a space or a tab. Beast unfolds such lines without a word,
// so the line itself is looked at: the name points into the parser's input,
// which holds at least the whole line, and a value holds no CR, so the first CR
// after the name ends the line; Beast has itself looked at the byte after its LF.
bool isFolded(boost::beast::string_view name) {
  const char* at = name.data() + name.size();
  while (*at != '\r') ++at;
  return at[2] == ' ' || at[2] == '\t';
}

void appendValue(std::optional<std::string>& field, boost::beast::string_view value) {
  if (field) {
    field->append(", ");
  } else {
    field.emplace();
  }
  field->append(value.data(), value.size());
}

}  // namespace

RequestParser::RequestParser(BodyBudget& budget, std::size_t bodyPadding)
    : reservation_(budget), body_(bodyPadding) {
  header_limit(kMaxHeaderBytes);
  body_limit(kMaxBodyBytes);
}

std::size_t RequestParser::putHeader(boost::asio::const_buffer buffered, error_code& ec) {
  eager(false);  // stop at the end of the header
  const std::size_t used = put(buffered, ec);
  headerBytes_ += used;
  // While the header is incomplete, every byte buffered belongs to it, and at
  // least one more is to come.
  const bool pastLimit = ec == http::error::need_more
                             ? headerBytes_ + (buffered.size() - used) >= kMaxHeaderBytes
                             : !ec && headerBytes_ > kMaxHeaderBytes;
  if (pastLimit) ec = http::error::header_limit;
  return used;
}

std::optional<Refusal> RequestParser::refusal(const error_code& ec) const {
  if (refusal_) return refusal_;
  if (ec.category() != http::make_error_code(http::error::end_of_stream).category()) {
    return std::nullopt;
  }
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  if (ec == http::error::header_limit) {
    return refusalOf(http::status::request_header_fields_too_large);
  }
  if (ec == http::error::body_limit) return bodyTooLarge();
  // Beast refuses a Transfer-Encoding after Content-Length or after another
  // Transfer-Encoding, and Content-Length after chunked, before this parser sees them.
  if (ec == http::error::bad_transfer_encoding) {
    if (hasContentLength_) return bothLengths();
    return version_ < 11 ? transferEncodingOnHttp10() : otherTransferEncoding();
  }
  if (ec == http::error::bad_content_length && transferEncoding_) return bothLengths();
  return refusalOf(http::status::bad_request);
}

void RequestParser::refuse(Refusal refusal, error_code& ec) {
  refusal_ = std::move(refusal);
  ec = http::error::bad_value;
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

void RequestParser::on_field_impl(http::field name, string_view nameText, string_view value,
                                  error_code& ec) {
  ec = {};
  if (isFolded(nameText)) return refuse(foldedLine(), ec);
  if (is_header_done()) return;  // a trailer of a chunked body
  switch (name) {
    case http::field::expect:
      return appendValue(expect_, value);
    case http::field::host:
      return appendValue(originHeaders_.host, value);
    case http::field::origin:
      return appendValue(originHeaders_.origin, value);
    case http::field::transfer_encoding:
      return appendValue(transferEncoding_, value);
    case http::field::content_length:
      hasContentLength_ = true;
      return;
    default:
      if (boost::beast::iequals(nameText, "Sec-Fetch-Site")) {
        appendValue(originHeaders_.secFetchSite, value);
      }
  }
}

void RequestParser::on_header_impl(error_code& ec) {
  ec = {};
  if (transferEncoding_) {
    if (hasContentLength_) return refuse(bothLengths(), ec);
    if (version_ < 11) return refuse(transferEncodingOnHttp10(), ec);
    if (!boost::beast::iequals(*transferEncoding_, "chunked")) {
      return refuse(otherTransferEncoding(), ec);
    }
  }
  // A declared body that the budget has no room for now is refused at once; one
  // that it has room for takes its part as its bytes arrive.
  boost::optional<std::uint64_t> length = content_length();
  if (length && !reservation_.canGrow(*length)) refuse(budgetSpent(), ec);
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length,
                                      error_code& ec) {
  ec = {};
  // A declared length is reserved at once, so the body is never moved.
  if (keepBody_ && length && !body_.reserve(*length)) ec = outOfMemory();
}

std::size_t RequestParser::on_body_impl(string_view bytes, error_code& ec) {
  ec = {};
  if (!keepBody_) return bytes.size();  // dropped bytes hold no memory
  if (!reservation_.grow(bytes.size())) {
    refuse(budgetSpent(), ec);
    return 0;
  }
  if (!body_.append(bytes.data(), bytes.size())) {
    ec = outOfMemory();
    return 0;
  }
  return bytes.size();
}

void RequestParser::on_chunk_header_impl(std::uint64_t size, string_view, error_code& ec) {
  ec = {};
  // Beast has counted the chunk against the body limit; one that the budget has
  // no room for now is refused before any of its bytes are read.
  if (!reservation_.canGrow(size)) refuse(budgetSpent(), ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view bytes, error_code& ec) {
  return on_body_impl(bytes, ec);
}

void RequestParser::on_finish_impl(error_code& ec) { ec = {}; }

}  // namespace photo_scorer
