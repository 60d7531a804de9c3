// Choosing the proxy of a request from the environment, and reading a proxy
// URL into the parts libcurl gets, with error texts that never show its
// credentials.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace parlora::client {

// A proxy as libcurl gets it: the URL without user info, and the user name
// and password with their escapes decoded. An empty `url` means none.
// `why` says where it came from ("from HTTPS_PROXY"), or why there is none
// ("loopback host, never proxied").
struct Proxy {
  std::string url;
  std::string user;
  std::string password;
  std::string why;
};

// Where a request goes: scheme and host in lower case, IPv6 literals in
// brackets, and the port (the scheme's default when the URL gives none).
struct Target {
  std::string scheme;
  std::string host;
  int port = 0;
};

// Whether `host` (as in Target) is this machine: "localhost", any IPv4
// address in 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6
// (::ffff:127.x.y.z); a name may end in one dot ("localhost.").
bool isLoopback(std::string_view host);

// The proxy for a request to `target`, from `environment`: for https
// https_proxy, else HTTPS_PROXY; for http http_proxy, else HTTP_PROXY, which
// is ignored when REQUEST_METHOD is set (in a CGI program it holds the
// request's "Proxy:" header). None for loopback hosts and for hosts that
// no_proxy (else NO_PROXY) exempts. A proxy URL without a scheme is an http
// proxy. A URL that does not parse or names another scheme than http,
// https, socks4, socks4a, socks5 or socks5h is an error that names the
// variable and shows of the value only what was parsed, its user info
// hidden ("invalid proxy \"http://xxxxx@host:port\" in HTTPS_PROXY: ..."),
// or nothing of it when it cannot be split safely ("invalid proxy in
// HTTPS_PROXY: ...").
Result<Proxy> proxyFor(const Target& target, const std::map<std::string, std::string>& environment);

}  // namespace parlora::client
