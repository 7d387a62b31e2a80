// Parses one HTTP request, keeping only what the server uses: the request line,
// the "Expect" field and the body. Beast's own field container caps each header
// line at 64 KiB, while a request may carry any header block up to the limit.
//
// The body is kept in a PaddedBuffer, or dropped when nobody will read it.
#pragma once

#include <boost/beast/http/basic_parser.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/padded_buffer.h"

class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  // Limits the request line and header block to 1 MiB + 4 KiB; the body has none.
  RequestParser();

  // Whether body bytes are kept (the default) or dropped; set before the body is read.
  void keepBody(bool keep) { keepBody_ = keep; }

  boost::beast::http::verb method() const { return method_; }
  const std::string& methodText() const { return methodText_; }
  const std::string& target() const { return target_; }
  int version() const { return version_; }
  // The "Expect" field, several joined with ", ", or nothing when absent.
  const std::optional<std::string>& expect() const { return expect_; }
  PaddedBuffer& body() { return body_; }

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

  boost::beast::http::verb method_ = boost::beast::http::verb::unknown;
  std::string methodText_;
  std::string target_;
  int version_ = 11;
  std::optional<std::string> expect_;
  bool keepBody_ = true;
  PaddedBuffer body_;
};
