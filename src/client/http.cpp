#include "client/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>

#include "client/proxy.hpp"
#include "client/redact.hpp"
#include "client/trust.hpp"
#include "client/url_parts.hpp"
#include "platform/memory.hpp"
#include "support/text.hpp"

namespace parlora::client {
namespace {

constexpr int kMaxRequests = 10;

using Clock = std::chrono::steady_clock;

using detail::asciiLower;
using detail::portNumber;
using detail::UrlHandle;
using detail::urlPart;

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

Result<Target> parseTarget(std::string_view url) {
  UrlHandle u;
  if (u.h == nullptr) return fail("out of memory");
  const std::string text(url);
  const CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) {
    return fail("parse \"" + redactURL(text) + "\": " + curl_url_strerror(rc));
  }
  return Target{asciiLower(urlPart(u, CURLUPART_SCHEME)), asciiLower(urlPart(u, CURLUPART_HOST)),
                portNumber(urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT))};
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a response body goes, and why it stopped taking bytes: libcurl
// looks at the clock only between reads, and one read of a compressed body
// can decode into gigabytes, so the deadline and the bound on the body are
// checked at every piece.
struct BodySink {
  enum class Stop { no, deadline, tooLarge };
  buffer::PaddedBuffer* body;  // padded for the JSON reader
  CURL* curl;
  Clock::time_point deadline;
  size_t limit;
  Stop stop = Stop::no;
};

// Room for the whole body at its first piece when the server announced its
// length, so a large body is not copied and touched again at each doubling.
// Announced lengths beyond this are only believed as the bytes arrive.
constexpr curl_off_t kMaxBodyReserve = curl_off_t{256} << 20;

size_t appendBody(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<BodySink*>(out);
  const size_t n = size * count;
  if (Clock::now() >= sink->deadline) {
    sink->stop = BodySink::Stop::deadline;
    return 0;  // curl reports a write error
  }
  if (n > sink->limit - sink->body->size()) {
    sink->stop = BodySink::Stop::tooLarge;
    return 0;
  }
  try {
    if (sink->body->empty()) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && length <= kMaxBodyReserve) {
        sink->body->reserve(static_cast<size_t>(length));
        platform::adviseHugePages(sink->body->data(), sink->body->capacity());
      }
    }
    sink->body->append(std::string_view(data, n));
    return n;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// libcurl's timeout text names the time its last hop had ("Operation timed
// out after 6023 milliseconds with 0 bytes received"). Each hop is given
// only what the deadline left, so what ran out is the whole deadline: the
// number becomes `whole`.
std::string timeoutText(std::string detail, std::chrono::milliseconds whole) {
  const std::string ms = std::to_string(whole.count());
  if (const size_t after = detail.find("after "); after != std::string::npos) {
    const size_t digits = after + 6;
    size_t end = digits;
    while (end < detail.size() && std::isdigit(static_cast<unsigned char>(detail[end]))) ++end;
    if (end > digits) return "Timeout was reached: " + detail.replace(digits, end - digits, ms);
  }
  if (detail.empty()) return "Timeout was reached: no response within " + ms + " milliseconds";
  return "Timeout was reached: " + detail + " (deadline " + ms + " milliseconds)";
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
  const std::string* shownBody = nullptr;  // what a trace shows for it
};

// "1.5 ms" of libcurl's microseconds.
std::string milliseconds(curl_off_t us) {
  const curl_off_t tenths = (us + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " ms";
}

std::string versionName(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0: return "HTTP/1.0";
    case CURL_HTTP_VERSION_1_1: return "HTTP/1.1";
    case CURL_HTTP_VERSION_2_0: return "HTTP/2";
    case CURL_HTTP_VERSION_3: return "HTTP/3";
    default: return "no HTTP response";
  }
}

// What one hop got back.
struct HopResult {
  long status = 0;
  buffer::PaddedBuffer body;
  std::string location;  // absolute redirect target, "" when none
};

}  // namespace

bool keepsAuthorization(const Target& from, const Target& to) {
  if (from.host != to.host) return false;
  if (from.scheme == to.scheme) return from.port == to.port;
  return from.scheme == "http" && from.port == 80 && to.scheme == "https" && to.port == 443;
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
  std::optional<Trust> trust;
  // The trace of the running send(), when options.trace is set, and the
  // hop being performed (for the body shown after its headers).
  std::optional<Trace> trace;
  const Hop* tracedHop = nullptr;

  ~Impl() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    curl_slist_free_all(headerList);
    curl_slist_free_all(resolveList);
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

  // The proxy for `target` from the environment. The credentials of the
  // proxy URL go to libcurl apart from it, so that no text of libcurl's can
  // quote them.
  Status setProxy(const Target& target) {
    PARLORA_TRY_ASSIGN(const Proxy proxy, proxyFor(target, options.environment));
    if (trace) {
      trace->addCredentials(proxy.user, proxy.password);
      trace->line("* ", "proxy: " + (proxy.url.empty() ? "none" : proxy.url) + " (" + proxy.why + ")");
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

  // The CA file and folder (client/trust.hpp), chosen at the first request,
  // for servers and https proxies alike. Where the TLS stack takes no CA
  // folder (Windows' own), an https request refuses SSL_CERT_DIR by name
  // rather than ignoring it.
  Status setTrust(const Target& target) {
    if (!trust) trust = chooseTrust(options.environment, options.caInfo);
    // Where nothing was found, nothing built into libcurl is tried either:
    // every build fails alike.
    const char* file = trust->file.empty() ? nullptr : trust->file.c_str();
    if (file != nullptr || trust->none) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, file);
      curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, file);
    }
    if (trust->none) {
      curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, nullptr);
    }
    if (const std::string& dir = trust->dir; !dir.empty()) {
      if (curl_easy_setopt(curl, CURLOPT_CAPATH, dir.c_str()) == CURLE_NOT_BUILT_IN && target.scheme == "https") {
        return fail("SSL_CERT_DIR is set, but this build's TLS library cannot read a folder of CA certificates: "
                    "unset it and name a PEM bundle in SSL_CERT_FILE instead");
      }
      curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, dir.c_str());
    }
    return {};
  }

  Error transportError(CURLcode rc, const BodySink& sink) const {
    switch (sink.stop) {
      case BodySink::Stop::deadline:
        return Error::unreachable("Timeout was reached: Operation timed out after " +
                                  std::to_string(options.timeout.count()) + " milliseconds with " +
                                  std::to_string(sink.body->size()) + " bytes received");
      case BodySink::Stop::tooLarge:
        return Error("response body larger than " + text::sizeText(sink.limit));
      case BodySink::Stop::no:
        break;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      return Error::unreachable(timeoutText(redactURLs(errorBuffer), options.timeout));
    }
    long status = 0;
    if (rc == CURLE_OUT_OF_MEMORY && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status != 0) {
      // libcurl's words for a header line over its limit, once the status
      // line has come.
      return Error("response header too large: a line of it is longer than 100 KiB");
    }
    std::string text = curl_easy_strerror(rc);
    if (errorBuffer[0] != '\0') text += std::string(": ") + errorBuffer;
    const bool unverifiable = rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE;
    if (unverifiable && trust && trust->none) text += kNoTrustHint;
    // Failures before any answer came, where the address may be at fault.
    switch (rc) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
        return Error::unreachable(redactURLs(text));
      default:
        return Error(redactURLs(text));
    }
  }

  // What libcurl sends and receives, for the trace: header lines only (its
  // own texts and the raw data are not shown), the request body after the
  // request's headers (not after a proxy's CONNECT).
  static int traceCurl(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    const Impl* self = static_cast<const Impl*>(user);
    const std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
      self->trace->headers("> ", text);
      const Hop& hop = *self->tracedHop;
      if (!text.starts_with("CONNECT ")) {
        const std::string& body = hop.body != nullptr ? *hop.body : std::string();
        self->trace->body("> ", hop.shownBody != nullptr ? *hop.shownBody : body, body.size());
      }
    } else if (type == CURLINFO_HEADER_IN) {
      self->trace->headers("< ", text);
    }
    return 0;
  }

  // The address and protocol of the exchange that just ended, and libcurl's
  // timings of it, each from its start.
  void traceTimings() const {
    const char* ip = nullptr;
    long port = 0;
    long version = 0;
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &port);
    curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    if (ip == nullptr || *ip == '\0') {
      trace->line("* ", "no address reached");
    } else {
      trace->line("* ", std::string("address ") + ip + " port " + std::to_string(port) + ", " + versionName(version) +
                            (connects == 0 ? ", connection reused" : ", new connection"));
    }
    std::string timings = "timings from the start:";
    for (const auto& [info, name] : {std::pair{CURLINFO_NAMELOOKUP_TIME_T, "name lookup"},
                                     std::pair{CURLINFO_CONNECT_TIME_T, "connect"},
                                     std::pair{CURLINFO_APPCONNECT_TIME_T, "TLS"},
                                     std::pair{CURLINFO_STARTTRANSFER_TIME_T, "first byte"},
                                     std::pair{CURLINFO_TOTAL_TIME_T, "total"}}) {
      curl_off_t us = 0;
      curl_easy_getinfo(curl, info, &us);
      timings += std::string(timings.ends_with(':') ? " " : ", ") + name + " " + milliseconds(us);
    }
    trace->line("* ", timings);
  }

  // One request and its response, by `deadline`.
  Result<HopResult> perform(const Hop& hop, const Target& target, Clock::time_point deadline) {
    curl_easy_reset(curl);  // keeps the connection, DNS and TLS session caches
    errorBuffer[0] = '\0';
    HopResult result;
    const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(budget.count(), 1)));
    // A name lookup that outlives the deadline is left to finish on its own
    // thread instead of being waited for.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    PARLORA_TRY(setTrust(target));
    PARLORA_TRY(setResolve());
    PARLORA_TRY(setProxy(target));
    setMethodAndBody(hop);
    PARLORA_TRY(setHeaders(hop.headers));
    BodySink sink{&result.body, curl, deadline, options.maxBody};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (trace) {
      tracedHop = &hop;
      curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceCurl);
      curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
      curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
      Error e = transportError(rc, sink);
      if (trace) {
        traceTimings();
        trace->line("* ", "failed: " + e.text());
      }
      return parlora::unexpected(std::move(e));
    }
    if (trace) {
      trace->body("< ", result.body.view(), result.body.size());
      traceTimings();
    }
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

bool HttpClient::tracing() const { return static_cast<bool>(impl_->options.trace); }

namespace {

bool hasAuthorization(const std::vector<Header>& headers) {
  return std::any_of(headers.begin(), headers.end(),
                     [](const Header& h) { return equalsIgnoreCase(h.name, "Authorization"); });
}

// Hides the credentials a request carries from `trace`: those of the
// Authorization header (its whole value and what follows its scheme), and
// the user info of its URL.
void hideCredentials(Trace& trace, const std::vector<Header>& headers, const std::string& url) {
  for (const Header& h : headers) {
    if (!equalsIgnoreCase(h.name, "Authorization")) continue;
    trace.addSecret(h.value);
    if (const size_t blank = h.value.find(' '); blank != std::string::npos) {
      trace.addSecret(h.value.substr(blank + 1));
    }
  }
  UrlHandle u;
  if (u.h == nullptr || curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return;
  trace.addCredentials(urlPart(u, CURLUPART_USER), urlPart(u, CURLUPART_PASSWORD));
  trace.addCredentials(urlPart(u, CURLUPART_USER, CURLU_URLDECODE), urlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE));
}

// "redirect 302 to URL: GET without a body; the token (Authorization) was
// dropped: another host".
std::string redirectLine(long status, const Hop& next, const Target& from, const Target& to, bool had,
                         bool keeps, bool hadAtStart) {
  std::string out = "redirect " + std::to_string(status) + " to " + redactURL(next.url) + ": " + next.method +
                    (next.body != nullptr ? " with the body" : " without a body") + "; ";
  if (!had) {
    return out + (hadAtStart ? "the token (Authorization) stays dropped, since an earlier redirect"
                             : "no token (Authorization) to send");
  }
  if (keeps) {
    return out + "the token (Authorization) went along: " +
           (from.scheme == to.scheme ? "the same scheme, host and port"
                                     : "from http on port 80 to https on port 443 of the same host");
  }
  out += "the token (Authorization) was dropped: ";
  if (from.host != to.host) return out + "another host";
  if (from.scheme != to.scheme) return out + "another scheme";
  return out + "another port";
}

}  // namespace

Result<Response> HttpClient::send(const Request& request) {
  PARLORA_TRY(checkHeaders(request.headers));
  if (impl_->curl == nullptr) impl_->curl = curl_easy_init();
  if (impl_->curl == nullptr) return fail("cannot create an HTTP handle");

  std::optional<Trace>& trace = impl_->trace;
  trace.reset();
  if (impl_->options.trace) {
    trace.emplace(impl_->options.trace);
    hideCredentials(*trace, request.headers, request.url);
  }
  const auto deadline = Clock::now() + impl_->options.timeout;
  Hop hop{request.method, request.url, request.headers, request.body, request.shownBody};
  std::optional<Target> previous;
  long previousStatus = 0;
  for (int sent = 1;; ++sent) {
    PARLORA_TRY_ASSIGN(auto target, parseTarget(hop.url));
    if (trace) hideCredentials(*trace, {}, hop.url);
    if (previous) {
      const bool had = hasAuthorization(hop.headers);
      const bool keeps = keepsAuthorization(*previous, target);
      if (!keeps) {
        std::erase_if(hop.headers, [](const Header& h) { return equalsIgnoreCase(h.name, "Authorization"); });
      }
      if (trace) {
        trace->line("* ", redirectLine(previousStatus, hop, *previous, target, had, keeps,
                                       hasAuthorization(request.headers)));
      }
    }
    previous = target;
    if (trace) trace->line("* ", hop.method + " " + redactURL(hop.url));
    PARLORA_TRY_ASSIGN(auto got, impl_->perform(hop, target, deadline));
    if (!isRedirect(got.status) || got.location.empty()) {
      return Response{got.status, std::move(got.body)};
    }
    if (sent == kMaxRequests) return fail("stopped after " + std::to_string(kMaxRequests) + " redirects");
    previousStatus = got.status;
    hop = nextHop(hop, got.status, std::move(got.location));
  }
}

}  // namespace parlora::client
