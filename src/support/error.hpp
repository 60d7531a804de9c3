// Errors as values: every fallible operation returns Result<T> (an Expected).
// An Error carries its text and, when made with a prefix, the cause it wraps.
// APIError is the service's refusal; it is recognised by kind, never by text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "support/expected.hpp"

namespace parlora {

// The service refused a request (status outside 200..299, success=false, or
// an envelope with no data but an error code or message).
struct APIError {
  int64_t StatusCode = 0;
  std::string ErrorCode;  // the `error` member of the body; may be empty
  std::string Message;    // the `message` member of the body; may be empty
  std::string Body;       // the body, verbatim or trimmed (see parseAPIError)

  // "API error 404: not_found — Chat not found", "HTTP 502", ...
  std::string Error() const;
};

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  // An error whose text is `prefix` followed by the cause's text; the cause
  // stays reachable through cause().
  static Error wrap(std::string_view prefix, Error cause);
  static Error api(APIError e);
  // A failure the operating system reported: `code` is its errno value (made
  // only by the platform layer, which words `text` from it).
  static Error system(std::errc code, std::string text);
  // A request that got no answer from the server: its name did not resolve,
  // no connection or TLS session could be made, or the deadline passed.
  static Error unreachable(std::string text);

  const std::string& text() const { return text_; }
  const Error* cause() const { return cause_.get(); }
  // The APIError when this error itself is one; an error that merely wraps an
  // APIError gives nullptr.
  const APIError* asAPIError() const { return api_.get(); }
  // The errno value of a failure of the system, std::errc{} for any other
  // error (an error that merely wraps one included).
  std::errc systemCode() const { return code_; }
  // Whether this error, or one it wraps, is a request that got no answer
  // (Error::unreachable).
  bool unreachable() const { return unreachable_ || (cause_ != nullptr && cause_->unreachable()); }

 private:
  std::string text_;
  std::errc code_{};
  bool unreachable_ = false;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const APIError> api_;
};

template <class T>
using Result = Expected<T, Error>;
using Status = Expected<void, Error>;

inline Unexpected<Error> fail(std::string text) {
  return parlora::unexpected(Error(std::move(text)));
}
inline Unexpected<Error> fail(Error e) { return parlora::unexpected(std::move(e)); }

}  // namespace parlora

// Passing a failure up unchanged, in a function that returns a Result or a
// Status:
//   PARLORA_TRY(writeAll(fd, text));               // a Status or a Result
//   PARLORA_TRY_ASSIGN(std::string text, read(p));  // declares `text`
// On failure both return the step's error from the enclosing function.
// PARLORA_TRY_ASSIGN expands to several statements: give it a block of its
// own, never the bare body of an if or a loop.
#define PARLORA_TRY(expr)                                                    \
  do {                                                                       \
    if (auto parlora_try_result = (expr); !parlora_try_result) {             \
      return ::parlora::unexpected(::std::move(parlora_try_result.error())); \
    }                                                                        \
  } while (false)

#define PARLORA_TRY_ASSIGN(decl, expr) \
  PARLORA_TRY_ASSIGN_WITH(PARLORA_TRY_JOIN(parlora_try_, __LINE__), decl, expr)
#define PARLORA_TRY_ASSIGN_WITH(tmp, decl, expr)                    \
  auto tmp = (expr);                                                \
  if (!tmp) return ::parlora::unexpected(::std::move(tmp.error())); \
  decl = ::std::move(*tmp)
#define PARLORA_TRY_JOIN(a, b) PARLORA_TRY_JOIN_(a, b)
#define PARLORA_TRY_JOIN_(a, b) a##b
