#include "client/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>

#include "support/memory.hpp"

namespace parlora::http {
namespace {

constexpr int kMaxRequests = 10;

using Clock = std::chrono::steady_clock;

// curl_url handle with its cleanup.
struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
};

// A part of a parsed URL as text ("" when absent).
std::string urlPart(const UrlHandle& u, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u.h, part, &raw, flags) != CURLUE_OK || raw == nullptr) return "";
  std::string s(raw);
  curl_free(raw);
  return s;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Target {
  std::string scheme;
  std::string host;  // lower case; IPv6 literals keep their brackets
  int port = 0;      // the scheme's default port when the URL gives none
};

int portNumber(std::string_view digits) {
  int port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) return -1;
  return port;
}

Result<Target> parseTarget(std::string_view url) {
  UrlHandle u;
  if (u.h == nullptr) return fail("out of memory");
  const std::string text(url);
  const CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) {
    return fail("parse \"" + redactURL(text) + "\": " + curl_url_strerror(rc));
  }
  return Target{lower(urlPart(u, CURLUPART_SCHEME)), lower(urlPart(u, CURLUPART_HOST)),
                portNumber(urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT))};
}

// One address: family (AF_INET or AF_INET6) and bytes in network order.
struct Address {
  int family = 0;
  std::array<unsigned char, 16> bytes{};
  int bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<Address> parseAddress(const std::string& text) {
  Address a;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET6;
    return a;
  }
  return std::nullopt;
}

// Whether the first `prefix` bits of `a` and `b` (same family) agree.
bool samePrefix(const Address& a, const Address& b, int prefix) {
  const int whole = prefix / 8;
  if (std::memcmp(a.bytes.data(), b.bytes.data(), static_cast<size_t>(whole)) != 0) return false;
  const int rest = prefix % 8;
  if (rest == 0) return true;
  const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
  return (a.bytes[static_cast<size_t>(whole)] & mask) == (b.bytes[static_cast<size_t>(whole)] & mask);
}

std::string_view trimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One no_proxy entry split into its host part and its port (0: any port).
// The host part of a bracketed IPv6 entry loses its brackets. Nothing when
// the port is not a number.
struct NoProxyEntry {
  std::string host;
  int port = 0;
};

std::optional<NoProxyEntry> splitEntry(const std::string& entry) {
  NoProxyEntry e;
  std::optional<std::string_view> portText;
  if (entry.front() == '[') {
    const size_t close = entry.find(']');
    if (close == std::string::npos) return std::nullopt;
    const std::string_view after = std::string_view(entry).substr(close + 1);
    e.host = entry.substr(1, close - 1);
    if (after.starts_with(":")) {
      portText = after.substr(1);
    } else {
      e.host += after;  // "" or a "/prefix"
    }
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    const size_t colon = entry.find(':');
    portText = std::string_view(entry).substr(colon + 1);
    e.host = entry.substr(0, colon);
  } else {
    e.host = entry;  // a name, an IPv4 address or a bare IPv6 address
  }
  if (portText) {
    e.port = portNumber(*portText);
    if (e.port <= 0) return std::nullopt;
  }
  return e;
}

// Whether `host` (a name, or an address when `address` is set) falls under
// the host part of a no_proxy entry.
bool entryCovers(std::string_view pattern, std::string_view host, const std::optional<Address>& address) {
  if (const size_t slash = pattern.find('/'); slash != std::string_view::npos) {
    const std::optional<Address> net = parseAddress(std::string(pattern.substr(0, slash)));
    const int prefix = portNumber(pattern.substr(slash + 1));
    if (!net || !address || net->family != address->family || prefix < 0 || prefix > net->bits()) return false;
    return samePrefix(*net, *address, prefix);
  }
  if (const std::optional<Address> literal = parseAddress(std::string(pattern))) {
    return address && literal->family == address->family && literal->bytes == address->bytes;
  }
  if (address) return false;
  if (pattern.starts_with(".")) pattern.remove_prefix(1);
  if (pattern.ends_with(".")) pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  if (host == pattern) return true;
  return host.size() > pattern.size() && host.ends_with(pattern) && host[host.size() - pattern.size() - 1] == '.';
}

bool isLoopback(std::string host) {
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr a6{};
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a response body goes: the buffer, and the handle it comes from.
struct BodySink {
  memory::PaddedBuffer* body;
  CURL* curl;
};

// Room for the whole body at its first piece when the server announced its
// length, so a large body is not copied and touched again at each doubling.
// Announced lengths beyond this are only believed as the bytes arrive.
constexpr curl_off_t kMaxBodyReserve = curl_off_t{256} << 20;

size_t appendBody(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<BodySink*>(out);
  try {
    if (sink->body->empty()) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && length <= kMaxBodyReserve) {
        sink->body->reserve(static_cast<size_t>(length));
        memory::adviseHugePages(sink->body->data(), sink->body->capacity());
      }
    }
    sink->body->append(std::string_view(data, size * count));
    return size * count;
  } catch (const std::bad_alloc&) {
    return 0;  // curl reports a write error
  }
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one hop sends.
struct Hop {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  const std::string* body = nullptr;
};

// What one hop got back.
struct HopResult {
  long status = 0;
  memory::PaddedBuffer body;
  std::string location;  // absolute redirect target, "" when none
};

}  // namespace

bool noProxyMatches(std::string_view list, std::string_view host, int port) {
  std::string bare = lower(std::string(host));
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (bare.ends_with(".")) bare.pop_back();
  const std::optional<Address> address = parseAddress(bare);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view raw = trimBlanks(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (raw.empty()) continue;
    if (raw == "*") return true;
    const std::optional<NoProxyEntry> entry = splitEntry(lower(std::string(raw)));
    if (!entry || (entry->port != 0 && entry->port != port)) continue;
    if (entryCovers(entry->host, bare, address)) return true;
  }
  return false;
}

std::string redactURL(std::string_view url) {
  // The last '@' ends the user info: a password may hold '/', '?' or '#'
  // that were not escaped, and redacting too much only hides text.
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  const size_t colon = url.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "xxxxx" + std::string(url.substr(at));
}

std::string redactURLs(std::string_view text) {
  std::string out;
  size_t done = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", done)) {
    // The URL runs from its scheme to the first character that cannot be
    // part of a URL in running text.
    size_t begin = mark;
    while (begin > done && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) ||
                            std::strchr("+-.", text[begin - 1]) != nullptr)) {
      --begin;
    }
    size_t end = text.find_first_of(" \t\r\n\"'<>`", mark + 3);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(done, begin - done));
    out.append(redactURL(text.substr(begin, end - begin)));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

bool keepsAuthorization(std::string_view dest, std::string_view initial) {
  if (equalsIgnoreCase(dest, initial)) return true;
  if (dest.find_first_of(":%[") != std::string_view::npos) return false;  // IPv6 literal
  if (dest.size() <= initial.size() || dest[dest.size() - initial.size() - 1] != '.') return false;
  return equalsIgnoreCase(dest.substr(dest.size() - initial.size()), initial);
}

std::string_view headerValueFault(std::string_view value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return "contains a line break or NUL character";
  }
  return {};
}

namespace {

// `url` with its query (the text between the first '?' and the fragment)
// replaced by `query`; an empty `query` removes it.
std::string replaceQuery(std::string_view url, std::string_view query) {
  const size_t hash = url.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
  std::string_view rest = url.substr(0, hash);
  rest = rest.substr(0, rest.find('?'));
  std::string out(rest);
  if (!query.empty()) out.append("?").append(query);
  out.append(fragment);
  return out;
}

// A proxy as libcurl gets it: the URL without user info, and the user name
// and password with their escapes decoded. An empty `url` means none.
struct Proxy {
  std::string url;
  std::string user;
  std::string password;
};

// Reads the proxy URL of `variable`; a URL without a scheme is an http
// proxy. Errors show the URL with its password hidden.
Result<Proxy> parseProxy(const std::string& text, const std::string& variable) {
  const auto invalid = [&](std::string_view why) {
    return fail("invalid proxy \"" + redactURL(text) + "\" in " + variable + ": " + std::string(why));
  };
  UrlHandle u;
  if (u.h == nullptr) return fail("out of memory");
  const std::string url = text.find("://") == std::string::npos ? "http://" + text : text;
  const CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return invalid(curl_url_strerror(rc));
  const std::string scheme = lower(urlPart(u, CURLUPART_SCHEME));
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes)) {
    return invalid("unsupported proxy scheme \"" + scheme + "\"");
  }
  Proxy p;
  p.url = scheme + "://" + urlPart(u, CURLUPART_HOST);
  if (const std::string port = urlPart(u, CURLUPART_PORT); !port.empty()) p.url += ":" + port;
  for (auto [part, out] : {std::pair{CURLUPART_USER, &p.user}, std::pair{CURLUPART_PASSWORD, &p.password}}) {
    char* raw = nullptr;
    const CURLUcode got = curl_url_get(u.h, part, &raw, CURLU_URLDECODE);
    if (got == CURLUE_OK && raw != nullptr) {
      *out = raw;
      curl_free(raw);
    } else if (got != CURLUE_NO_USER && got != CURLUE_NO_PASSWORD) {
      return invalid(curl_url_strerror(got));
    }
  }
  return p;
}

}  // namespace

Result<std::string> resolveURL(std::string_view url, const std::string* query) {
  // The text is rebuilt by hand: setting a query part through curl_url would
  // rewrite its escapes in lower case.
  std::string text = query != nullptr ? replaceQuery(url, *query) : std::string(url);
  PARLORA_TRY_ASSIGN(auto target, parseTarget(text));
  if (target.scheme != "http" && target.scheme != "https") {
    return fail("parse \"" + redactURL(text) + "\": unsupported protocol scheme \"" + target.scheme + "\"");
  }
  return text;
}

struct HttpClient::Impl {
  Options options;
  CURL* curl = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* headerList = nullptr;
  curl_slist* resolveList = nullptr;

  ~Impl() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    curl_slist_free_all(headerList);
    curl_slist_free_all(resolveList);
  }

  std::string env(const std::string& name) const {
    const auto it = options.environment.find(name);
    return it == options.environment.end() ? "" : it->second;
  }

  // The value of whichever variable is set, the lower-case one first, and
  // its name.
  std::pair<std::string, std::string> envEither(const std::string& lowerName, const std::string& upperName) const {
    std::string v = env(lowerName);
    if (!v.empty()) return {v, lowerName};
    return {env(upperName), upperName};
  }

  Status setHeaders(const std::vector<Header>& headers) {
    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
      curl_slist* next = curl_slist_append(list, line.c_str());
      if (next == nullptr) return false;
      list = next;
      return true;
    };
    bool ok = add("Expect:");  // never wait for 100-continue
    const bool typed = std::any_of(headers.begin(), headers.end(),
                                   [](const Header& h) { return equalsIgnoreCase(h.name, "Content-Type"); });
    if (!typed) ok = ok && add("Content-Type:");  // no form type for a bare body
    for (const Header& h : headers) {
      // "Name;" sends an empty value; "Name:" would remove the header.
      ok = ok && add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    if (!ok) {
      curl_slist_free_all(list);
      return fail("out of memory");
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(headerList);
    headerList = list;
    return {};
  }

  Status setResolve() {
    if (options.resolve.empty()) return {};
    if (resolveList == nullptr) {
      for (const std::string& entry : options.resolve) {
        curl_slist* next = curl_slist_append(resolveList, entry.c_str());
        if (next == nullptr) return fail("out of memory");
        resolveList = next;
      }
    }
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolveList);
    return {};
  }

  void setMethodAndBody(const Hop& hop) {
    if (hop.body != nullptr) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body->data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
      if (hop.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    } else if (hop.method == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      if (hop.method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
  }

  // The proxy for `target` from the environment: none for loopback hosts and
  // hosts that no_proxy exempts. The credentials of the proxy URL go to
  // libcurl apart from it, so that no text of libcurl's can quote them.
  Status setProxy(const Target& target) {
    const auto [text, variable] = target.scheme == "https" ? envEither("https_proxy", "HTTPS_PROXY")
                                                           : envEither("http_proxy", "HTTP_PROXY");
    Proxy proxy;
    const bool direct = text.empty() || isLoopback(target.host) ||
                        noProxyMatches(envEither("no_proxy", "NO_PROXY").first, target.host, target.port);
    if (!direct) {
      PARLORA_TRY_ASSIGN(auto parsed, parseProxy(text, variable));
      proxy = std::move(parsed);
    }
    // libcurl keeps copies of the texts it is given.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.url.c_str());  // "" = direct
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");  // decided above; libcurl must not read no_proxy itself
    if (!proxy.user.empty() || !proxy.password.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
    return {};
  }

  // SSL_CERT_FILE and SSL_CERT_DIR replace the default CA file and folder,
  // as they do for OpenSSL's own default paths, for servers and https
  // proxies alike.
  void setTrust() {
    const std::string file = !options.caInfo.empty() ? options.caInfo : env("SSL_CERT_FILE");
    const std::string dir = env("SSL_CERT_DIR");
    if (!file.empty()) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, file.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, file.c_str());
    }
    if (!dir.empty()) {
      curl_easy_setopt(curl, CURLOPT_CAPATH, dir.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, dir.c_str());
    }
  }

  Error transportError(CURLcode rc) const {
    std::string text = curl_easy_strerror(rc);
    if (errorBuffer[0] != '\0') text += std::string(": ") + errorBuffer;
    return Error(redactURLs(text));
  }

  // One request and its response, within `budget`.
  Result<HopResult> perform(const Hop& hop, const Target& target, std::chrono::milliseconds budget) {
    curl_easy_reset(curl);  // keeps the connection, DNS and TLS session caches
    errorBuffer[0] = '\0';
    HopResult result;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(budget.count(), 1)));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    setTrust();
    PARLORA_TRY(setResolve());
    PARLORA_TRY(setProxy(target));
    setMethodAndBody(hop);
    PARLORA_TRY(setHeaders(hop.headers));
    BodySink sink{&result.body, curl};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) return parlora::unexpected(transportError(rc));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    const char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      result.location = location;
    }
    return result;
  }
};

namespace {

// The hop that follows a redirect: 301/302/303 go on as GET without body
// (HEAD stays HEAD), 307/308 keep method and body.
Hop nextHop(const Hop& hop, long status, std::string location) {
  Hop next = hop;
  next.url = std::move(location);
  if (status == 307 || status == 308) return next;
  if (hop.method != "GET" && hop.method != "HEAD") next.method = "GET";
  next.body = nullptr;
  std::erase_if(next.headers, [](const Header& h) { return equalsIgnoreCase(h.name, "Content-Type"); });
  return next;
}

Status checkHeaders(const std::vector<Header>& headers) {
  for (const Header& h : headers) {
    const bool badName =
        h.name.empty() || h.name.find_first_of(std::string_view(":\r\n\0 \t", 6)) != std::string::npos;
    if (badName) return fail("invalid header name \"" + h.name + "\"");
    if (std::string_view fault = headerValueFault(h.value); !fault.empty()) {
      return fail("value of header " + h.name + " " + std::string(fault));
    }
  }
  return {};
}

}  // namespace

HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>()) {
  initCurlOnce();
  impl_->options = std::move(options);
}

HttpClient::~HttpClient() = default;

Result<Response> HttpClient::send(const Request& request) {
  PARLORA_TRY(checkHeaders(request.headers));
  if (impl_->curl == nullptr) impl_->curl = curl_easy_init();
  if (impl_->curl == nullptr) return fail("cannot create an HTTP handle");

  const auto deadline = Clock::now() + impl_->options.timeout;
  Hop hop{request.method, request.url, request.headers, request.body};
  std::string initialHost;
  std::string previousScheme;
  for (int sent = 1;; ++sent) {
    PARLORA_TRY_ASSIGN(auto target, parseTarget(hop.url));
    if (sent == 1) initialHost = target.host;
    // Credentials never go in clear text after a redirect out of TLS.
    const bool leavesTLS = previousScheme == "https" && target.scheme != "https";
    if (leavesTLS || !keepsAuthorization(target.host, initialHost)) {
      std::erase_if(hop.headers, [](const Header& h) { return equalsIgnoreCase(h.name, "Authorization"); });
    }
    previousScheme = target.scheme;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    PARLORA_TRY_ASSIGN(auto got, impl_->perform(hop, target, left));
    if (!isRedirect(got.status) || got.location.empty()) {
      return Response{got.status, std::move(got.body)};
    }
    if (sent == kMaxRequests) return fail("stopped after " + std::to_string(kMaxRequests) + " redirects");
    hop = nextHop(hop, got.status, std::move(got.location));
  }
}

}  // namespace parlora::http
