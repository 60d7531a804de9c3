/*
 * Matches a failed request's error against the shape of the base URL and returns one line of
 * advice, or an empty string when nothing fits. The checks run in a fixed order and the first
 * match wins, so each can rely on what the earlier ones ruled out. Suggested URLs pass through the
 * redacting helper before they are shown.
 */
#include "cli/base_url_hint.hpp"

#include "cli/root.hpp"
#include "client/redact.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

std::string_view withoutTrailingSlashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

// Only s is lowered, so prefix must already be in lower case or it can never match.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::toLower(s.substr(0, prefix.size())) == prefix;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && text::toLower(s.substr(s.size() - suffix.size())) == suffix;
}

// A URL as a hint shows it: with its user info hidden, as in error lines.
std::string shown(std::string_view url) { return client::redactURL(url); }

}  // namespace

std::string baseURLHint(std::string_view baseURL, const Error& e) {
  const std::string_view url = withoutTrailingSlashes(baseURL);
  constexpr std::string_view kSuffix = "/rest-api";
  // Parse failures are recognized by the start of their text, so rewording that message elsewhere
  // would silence the hints that depend on it.
  const bool parseFault = e.asAPIError() == nullptr && e.text().starts_with("parse \"");
  if (text::isBlank(baseURL)) {
    if (!parseFault) return {};
    return "hint: the base URL is empty: give the API root, such as --base-url " + std::string(DefaultBaseURL) +
           ", or leave --base-url and PARLORA_BASE_URL out for that default\n";
  }
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    if (!parseFault) return {};
    return "hint: the base URL needs a scheme: --base-url " + shown("https://" + std::string(url)) +
           " (or http:// for a server without TLS, such as parlora-sandbox)\n";
  }
  // A scheme the tool does not speak, in the base URL itself (a redirect to
  // one fails alike, but the base URL is not to blame then).
  if (parseFault) {
    const std::string scheme = text::toLower(url.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http") {
      return "hint: the base URL's scheme is https:// (or http:// for a server without TLS): --base-url " +
             shown("https://" + std::string(url.substr(schemeEnd + 3))) + "\n";
    }
  }
  if (e.asAPIError() != nullptr && endsWithNoCase(url, kSuffix)) {
    return "hint: the base URL is the API root without /rest-api, which every request path begins with: "
           "--base-url " + shown(url.substr(0, url.size() - kSuffix.size())) + "\n";
  }
  // The words searched for are OpenSSL's, reported when the reply to a TLS handshake is not TLS.
  if (startsWithNoCase(url, "https://") && e.asAPIError() == nullptr &&
      e.text().find("wrong version number") != std::string::npos) {
    return "hint: the server answers plain HTTP, not TLS: --base-url " +
           shown("http://" + std::string(url.substr(std::string_view("https://").size()))) + "\n";
  }
  return {};
}

std::string builtInBaseURLHint(std::string_view baseURL, const Error& e) {
  if (!e.unreachable()) return {};
  return "hint: " + shown(baseURL) +
         " is the built-in default address; to reach another, give --base-url URL or set PARLORA_BASE_URL\n";
}

}  // namespace parlora::cli
