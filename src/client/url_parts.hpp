// Small helpers that the HTTP layer's URL handling shares: libcurl's URL
// parser behind an owner, parts of a parsed URL as text, ASCII lower case
// for host names and schemes, and port numbers.
#pragma once

#include <curl/curl.h>

#include <charconv>
#include <string>
#include <string_view>

namespace parlora::client::detail {

// A curl_url handle with its cleanup.
struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
};

// A part of a parsed URL as text ("" when absent).
inline std::string urlPart(const UrlHandle& u, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u.h, part, &raw, flags) != CURLUE_OK || raw == nullptr) return "";
  std::string s(raw);
  curl_free(raw);
  return s;
}

// `s` with ASCII letters in lower case; other bytes as they are.
inline std::string asciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The decimal number 0..65535 that is all of `digits`, else -1.
inline int portNumber(std::string_view digits) {
  int port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) return -1;
  return port;
}

}  // namespace parlora::client::detail
