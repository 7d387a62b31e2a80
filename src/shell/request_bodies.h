// Body types for Beast's request parser: one that reads the body into a
// PaddedBuffer, and one that reads past a body nobody asked for.
#pragma once

#include <cstdint>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

#include "shell/padded_buffer.h"

// Beast's message parser builds the reader around the message's body, calls init before the first
// body bytes, put as pieces arrive and finish at the end. Both readers offer the same calls, so
// the choice of body type alone decides whether bytes are stored. Failures travel through `ec`,
// which is cleared when a step succeeds.
struct PaddedBody {
  using value_type = PaddedBuffer;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    // Without a declared length, as in a chunked request, nothing is reserved and put alone grows
    // the body. The SIZE_MAX test precedes the cast, which could otherwise cut a large length
    // short where size_t is narrower.
    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      ec = {};
      // A declared length is reserved at once, so the body is never moved.
      if (length && (*length > SIZE_MAX || !body_.reserve(static_cast<std::size_t>(*length)))) {
        ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
      }
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (auto it = boost::asio::buffer_sequence_begin(buffers);
           it != boost::asio::buffer_sequence_end(buffers); ++it) {
        boost::asio::const_buffer buffer = *it;
        // On failure `taken` still counts the buffers appended before this one.
        if (!body_.append(buffer.data(), buffer.size())) {
          ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
          break;
        }
        taken += buffer.size();
      }
      return taken;
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

struct DiscardBody {
  struct value_type {};

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type&) {}

    void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      ec = {};
      // Claims all the bytes as consumed, so that the parser moves past them.
      return boost::asio::buffer_size(buffers);
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }
  };
};
