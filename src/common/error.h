// Error: the one error value of the service, returned through std::expected.
//
// An Error carries a message text and, when it wraps the failure beneath it, that
// failure as its cause; the message of a wrapping error is its own context
// followed by the cause's text ("cache init: unable to open database file"), so
// one message tells the whole chain. Errors are immutable and cheap to copy,
// so they may be handed between threads freely.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace photo_scorer {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An error whose text is `context` followed by the text of `cause`.
  static Error wrap(std::string_view context, Error cause) {
    Error wrapped(std::string(context) + cause.message_);
    wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
    return wrapped;
  }

  const std::string& message() const { return message_; }
  // The failure this one wraps, or null.
  const Error* cause() const { return cause_.get(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace photo_scorer
