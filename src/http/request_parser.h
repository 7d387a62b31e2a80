// Parses one HTTP request, keeping only what the server uses: the request line,
// the "Expect" field, the fields that tell where the request comes from, and the
// body. Beast's own field container caps each header line at 64 KiB, while a
// request may carry any header block up to the limit.
//
// Framing is checked strictly, because a body read as a request is a request the
// peer smuggled past every check: a Transfer-Encoding other than "chunked", or
// one with Content-Length, or on HTTP/1.0, and obsolete line folding are refused.
// A body may hold at most kMaxBodyBytes, decided on Content-Length before any of
// it is read and counted chunk by chunk otherwise. A declared length or chunk size
// that the shared body budget has no room for is refused the same way; otherwise
// the body takes its part of the budget as its bytes are kept (a dropped body takes
// none), is refused once they would pass it, and holds its part until the parser
// is destroyed.
//
// The body is kept in a PaddedBuffer with the padding the server was given, or
// dropped when nobody will read it.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/status.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "http/body_budget.h"
#include "http/padded_buffer.h"
#include "http/request_origin.h"

namespace photo_scorer {

// Why a request is refused before it is served: the status of the reply and its text.
struct Refusal {
  boost::beast::http::status status;
  std::string text;
};

class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  // `bodyPadding` is the padding of the buffer that keeps the body.
  RequestParser(BodyBudget& budget, std::size_t bodyPadding);

  // Hands the parser `buffered`, the bytes read and not yet used, while its header
  // is incomplete; returns how many it used, which the caller drops from its
  // buffer. Once the header is done it has used exactly the header's bytes. Every
  // byte of the request line and the header block, the empty line that ends it
  // included, counts against kMaxHeaderBytes; past that `ec` is
  // http::error::header_limit. (Beast's own limit counts only the bytes not yet
  // used, so lines used by an earlier call would go uncounted.)
  std::size_t putHeader(boost::asio::const_buffer buffered, boost::beast::error_code& ec);

  // Whether body bytes are kept (the default) or dropped; set before the body is read.
  void keepBody(bool keep) { keepBody_ = keep; }

  boost::beast::http::verb method() const { return method_; }
  const std::string& methodText() const { return methodText_; }
  const std::string& target() const { return target_; }
  int version() const { return version_; }
  // The "Expect" field, several joined with ", ", or nothing when absent.
  const std::optional<std::string>& expect() const { return expect_; }
  const OriginHeaders& originHeaders() const { return originHeaders_; }
  PaddedBuffer& body() { return body_; }

  // The reply owed for an error of reading this request, or nothing when the
  // error is not the request's fault (the peer went away, the socket failed).
  std::optional<Refusal> refusal(const boost::beast::error_code& ec) const;

 private:
  using string_view = boost::beast::string_view;
  using error_code = boost::beast::error_code;

  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target,
                       int version, error_code& ec) override;
  void on_response_impl(int status, string_view reason, int version, error_code& ec) override;
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override;
  std::size_t on_body_impl(string_view bytes, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view bytes, error_code& ec) override;
  void on_finish_impl(error_code& ec) override;

  void refuse(Refusal refusal, error_code& ec);

  boost::beast::http::verb method_ = boost::beast::http::verb::unknown;
  std::string methodText_;
  std::string target_;
  int version_ = 11;
  std::optional<std::string> expect_;
  OriginHeaders originHeaders_;
  std::optional<std::string> transferEncoding_;
  bool hasContentLength_ = false;
  std::optional<Refusal> refusal_;
  bool keepBody_ = true;
  // The bytes of the header used so far.
  std::uint64_t headerBytes_ = 0;
  BodyReservation reservation_;
  PaddedBuffer body_;
};

}  // namespace photo_scorer
