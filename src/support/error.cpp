#include "support/error.hpp"

namespace parlora {

Error Error::wrap(std::string_view prefix, Error cause) {
  Error e(std::string(prefix) + cause.text());
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::api(APIError api) {
  Error e(api.Error());
  e.api_ = std::make_shared<const APIError>(std::move(api));
  return e;
}

std::string APIError::Error() const {
  const std::string status = std::to_string(StatusCode);
  if (!ErrorCode.empty() && !Message.empty()) {
    return "API error " + status + ": " + ErrorCode + " \u2014 " + Message;
  }
  if (!ErrorCode.empty()) return "API error " + status + ": " + ErrorCode;
  if (!Message.empty()) return "API error " + status + ": " + Message;
  if (!Body.empty()) return "HTTP " + status + ": " + Body;
  return "HTTP " + status;
}

}  // namespace parlora
