// What the HTTP layer's tests share: options that leave the machine's
// settings out, and a GET request.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "client/http.hpp"

namespace parlora::client::testing {

// Options with an empty environment (no proxy, the system's trust store)
// and a deadline a failing test does not wait long for.
inline Options quiet(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  Options o;
  o.timeout = timeout;
  return o;
}

inline Request get(std::string url, std::vector<Header> headers = {}) {
  return Request{"GET", std::move(url), std::move(headers), nullptr};
}

}  // namespace parlora::client::testing
