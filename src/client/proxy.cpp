/*
 * Decides which proxy, if any, a request to a given target uses, working from an environment map
 * passed in and not from the process's own. proxyFor picks the variable by the target's scheme,
 * then lets an unset variable, a loopback host or a no_proxy entry end the search, and parses the
 * proxy value last; a malformed value therefore fails just those requests that would have used it.
 * Parsing runs on a libcurl URL handle and keeps credentials apart from the proxy address. Each
 * outcome carries a `why` text, and the helpers for errors decide how much of a bad value is
 * repeated.
 */
#include "client/proxy.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "client/no_proxy.hpp"
#include "client/redact.hpp"
#include "client/url_parts.hpp"
#include "platform/ip_address.hpp"

namespace parlora::client {
namespace {

using detail::asciiLower;
using detail::UrlHandle;
using detail::urlPart;

using Environment = std::map<std::string, std::string>;

// A variable that is missing and one set to an empty text give the same result, so an empty proxy
// variable counts as unset.
std::string valueOf(const Environment& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? "" : it->second;
}

// The value of whichever variable is set, the lower-case one first, and
// its name.
std::pair<std::string, std::string> either(const Environment& env, const std::string& lowerName,
                                           const std::string& upperName) {
  // An empty lower-case variable falls through to the upper-case one. When neither has a value,
  // the text is empty and the name returned is the upper-case one, so callers must test the text
  // before using the name.
  std::string v = valueOf(env, lowerName);
  if (!v.empty()) return {v, lowerName};
  return {valueOf(env, upperName), upperName};
}

// How an error text shows a proxy value that did not parse: the scheme and
// what follows the last '@', the rest hidden. Without an '@' the whole
// value may be user info ("http://user:password" reads as a host with a bad
// port), so nothing of it is shown.
std::optional<std::string> shownUnparsed(const std::string& text) {
  if (text.find('@') == std::string::npos) return std::nullopt;
  return redactURL(text);
}

// How an error text shows a proxy value that parsed: rebuilt from its
// scheme, host and port, "xxxxx@" standing for any user info.
std::string shownParsed(const UrlHandle& u, const std::string& scheme, const std::string& text) {
  std::string shown = scheme + "://";
  if (text.find('@') != std::string::npos) shown += "xxxxx@";
  shown += urlPart(u, CURLUPART_HOST);
  if (const std::string port = urlPart(u, CURLUPART_PORT); !port.empty()) shown += ":" + port;
  return shown;
}

Error invalidProxy(const std::optional<std::string>& shown, const std::string& variable, std::string_view why) {
  // Without a shown value the text reads `invalid proxy in https_proxy: ...`, so the variable's
  // name still tells the user where to look.
  const std::string value = shown ? " \"" + *shown + "\"" : "";
  return Error("invalid proxy" + value + " in " + variable + ": " + std::string(why));
}

// Reads the proxy URL of `variable`; a URL without a scheme is an http proxy.
Result<Proxy> parseProxy(const std::string& text, const std::string& variable) {
  UrlHandle u;
  if (u.h == nullptr) return fail("out of memory");
  const std::string url = text.find("://") == std::string::npos ? "http://" + text : text;
  // CURLU_NON_SUPPORT_SCHEME lets schemes through that libcurl has no transfer protocol for, the
  // socks ones among them. The list below is then what decides which are accepted.
  const CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return fail(invalidProxy(shownUnparsed(text), variable, curl_url_strerror(rc)));
  const std::string scheme = asciiLower(urlPart(u, CURLUPART_SCHEME));
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes)) {
    return fail(invalidProxy(shownParsed(u, scheme, text), variable, "unsupported proxy scheme \"" + scheme + "\""));
  }
  Proxy p;
  p.url = scheme + "://" + urlPart(u, CURLUPART_HOST);
  if (const std::string port = urlPart(u, CURLUPART_PORT); !port.empty()) p.url += ":" + port;
  for (auto [part, out] : {std::pair{CURLUPART_USER, &p.user}, std::pair{CURLUPART_PASSWORD, &p.password}}) {
    char* raw = nullptr;
    // A missing user or password is normal and leaves the field empty. Other failures, such as an
    // escape that decodes to a control character, reject the proxy. The text belongs to libcurl's
    // allocator, so it is copied and then released with curl_free.
    const CURLUcode got = curl_url_get(u.h, part, &raw, CURLU_URLDECODE);
    if (got == CURLUE_OK && raw != nullptr) {
      *out = raw;
      curl_free(raw);
    } else if (got != CURLUE_NO_USER && got != CURLUE_NO_PASSWORD) {
      return fail(invalidProxy(shownParsed(u, scheme, text), variable, curl_url_strerror(got)));
    }
  }
  return p;
}

}  // namespace

bool isLoopback(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner(host.substr(1, host.size() - 2));
    const auto a6 = platform::parseIPv6(inner);
    if (!a6) return false;
    const auto& b = a6->bytes;
    const bool zeros10 = std::all_of(b.begin(), b.begin() + 10, [](unsigned char x) { return x == 0; });
    const bool loopback = zeros10 && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 1;
    const bool v4mapped = zeros10 && b[10] == 0xff && b[11] == 0xff;
    return loopback || (v4mapped && b[12] == 127);
  }
  if (host.ends_with(".")) host.remove_suffix(1);
  if (host == "localhost") return true;
  const std::string name(host);
  const auto a4 = platform::parseIPv4(name);
  return a4 && a4->bytes[0] == 127;
}

Result<Proxy> proxyFor(const Target& target, const Environment& environment) {
  std::pair<std::string, std::string> chosen;
  if (target.scheme == "https") {
    chosen = either(environment, "https_proxy", "HTTPS_PROXY");
  } else if (environment.contains("REQUEST_METHOD")) {
    // Under CGI, which sets REQUEST_METHOD, request headers arrive as HTTP_ variables, so
    // HTTP_PROXY may hold a client's Proxy header and not a setting. The lower-case name cannot
    // arise that way.
    chosen = {valueOf(environment, "http_proxy"), "http_proxy"};
  } else {
    chosen = either(environment, "http_proxy", "HTTP_PROXY");
  }
  const auto& [text, variable] = chosen;
  // An empty `url` is what marks a direct connection.
  const auto none = [](std::string why) { return Proxy{.url = {}, .user = {}, .password = {}, .why = std::move(why)}; };
  if (text.empty()) {
    if (target.scheme == "https") return none("neither https_proxy nor HTTPS_PROXY is set");
    if (environment.contains("REQUEST_METHOD")) {
      return none("http_proxy is not set (HTTP_PROXY is not used: REQUEST_METHOD is set)");
    }
    return none("neither http_proxy nor HTTP_PROXY is set");
  }
  if (isLoopback(target.host)) return none("loopback host, never proxied");
  const auto [list, listVariable] = either(environment, "no_proxy", "NO_PROXY");
  if (const auto entry = noProxyEntry(list, target.host, target.port)) {
    // `entry` is a view into `list`, so its text is copied into the reason before `list` goes
    // away.
    return none("the " + listVariable + " entry \"" + std::string(*entry) + "\"");
  }
  PARLORA_TRY_ASSIGN(Proxy proxy, parseProxy(text, variable));
  proxy.why = "from " + variable;
  return proxy;
}

}  // namespace parlora::client
