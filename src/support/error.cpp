/*
 * Builds each kind of Error from its text, then sets the one member that marks the kind. Causes
 * and API details are held by shared pointers to const, so copies of an Error share them
 * unchanged.
 */
#include "support/error.hpp"

namespace parlora {

Error Error::wrap(std::string_view prefix, Error cause) {
  Error e(std::string(prefix) + cause.text());
  // Moved only now, after its text has been read for the new message.
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::api(APIError api) {
  Error e(api.Error());
  e.api_ = std::make_shared<const APIError>(std::move(api));
  return e;
}

Error Error::system(std::errc code, std::string text) {
  Error e(std::move(text));
  e.code_ = code;
  return e;
}

Error Error::unreachable(std::string text) {
  Error e(std::move(text));
  e.unreachable_ = true;
  return e;
}

std::string APIError::Error() const {
  // Built by appending: chains of operator+ trip a false -Wrestrict in g++ 12.
  std::string out;
  // Either member is enough: a code alone gives "API error 404: not_found". With neither, a body
  // "bad" gives "HTTP 502: bad".
  const bool api = !ErrorCode.empty() || !Message.empty();
  out.append(api ? "API error " : "HTTP ").append(std::to_string(StatusCode));
  if (!ErrorCode.empty() && !Message.empty()) {
    out.append(": ").append(ErrorCode).append(" \u2014 ").append(Message);
  } else if (api) {
    out.append(": ").append(ErrorCode.empty() ? Message : ErrorCode);
  } else if (!Body.empty()) {
    out.append(": ").append(Body);
  }
  return out;
}

}  // namespace parlora
