/*
 * Runs a real HTTP or HTTPS server inside the test process, on a loopback port the system picks,
 * and answers with the replies a test has programmed. A request goes from httplib's catch-all
 * handlers to Impl::serve(), is recorded, and is matched by method and path in replyFor(), which
 * falls back to a general reply or a 404. The test's thread and the server's threads share the
 * routes and the recorded requests under one mutex. Routes should be set before the client sends.
 * Requests without a reply become test failures once the test reads the requests or destroys the
 * server.
 */
#include "testkit/fake_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testkit/tempdir.hpp"

namespace parlora::testkit {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a prefix is not equal. The casts are needed
  // because tolower() is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// httplib adds the peer's and its own address as pseudo headers.
bool isPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target;
  // Without a '?', `q` is npos and substr() takes the whole target as the path. "/a?b=1" splits
  // into "/a" and "b=1".
  const size_t q = req.target.find('?');
  r.path = req.target.substr(0, q);
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    // A header sent twice stays two entries, which is what headerCount() counts.
    if (!isPseudoHeader(name)) r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  r.remotePort = req.remote_port;
  return r;
}

// The CRC-32 that a gzip trailer carries, driven by a table built on first use. Inside this
// namespace the plain name means this function; zlib's is reached as ::crc32.
uint32_t crc32(std::string_view data) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Appends the lowest `bytes` bytes of `v`, least significant first, as gzip wants its numbers:
// 0x1234 in two bytes gives 34 12.
void appendLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// `cert` and `key` are paths of PEM files inside `dir`, not their contents.
struct Certificate {
  TempDir dir;
  std::string cert;
  std::string key;
};

// Made on the first call and shared by all later ones, since running openssl is slow. The object
// is never deleted, so the files' directory stays in use until the process ends. If openssl fails,
// the exception leaves the static unset and the next call tries again.
const Certificate& certificate() {
  static const Certificate* made = [] {
    auto* c = new Certificate;
    c->cert = (c->dir.path() / "cert.pem").string();
    c->key = (c->dir.path() / "key.pem").string();
    // The key is left unencrypted so that the server can load it without a passphrase. The
    // alternative names cover both the address and localhost, because clients check the host they
    // connect to against them.
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
        " -keyout '" +
        c->key + "' -out '" + c->cert + "' </dev/null >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    return c;
  }();
  return *made;
}
#endif

}  // namespace

// The first match wins. A missing header and an empty one both give ""; hasHeader() tells them
// apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (equalsIgnoreCase(n, name)) return v;
  }
  return "";
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  return headerCount(name) > 0;
}

size_t RecordedRequest::headerCount(std::string_view name) const {
  return std::count_if(headers.begin(), headers.end(),
                       [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

Reply Reply::json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// `dataJson` is pasted in as it is, so it must be JSON already: "[1]" gives
// {"success":true,"data":[1]}.
Reply Reply::data(std::string dataJson) {
  return json(R"({"success":true,"data":)" + dataJson + "}");
}

Reply Reply::text(std::string body, int status, std::string contentType) {
  Reply r = json(std::move(body), status);
  r.contentType = std::move(contentType);
  return r;
}

Reply Reply::redirect(int status, std::string location) {
  Reply r = text("", status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Reply Reply::gzipped(std::string plain, int status) {
  Reply r = text(gzip(plain), status, "application/json; charset=utf-8");
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

Reply Reply::brokenGzip(int status) {
  static constexpr char kBytes[] = "\x1f\x8b\x08\x00not really gzip at all";
  // The length is passed because the bytes contain a NUL, at which a plain C string would end; the
  // subtracted 1 drops the literal's own terminator.
  Reply r = text(std::string(kBytes, sizeof kBytes - 1), status, "application/octet-stream");
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

namespace {

// What deflate makes of `in` with `flush`, appended to `out`.
void deflateInto(z_stream& z, const std::vector<unsigned char>& in, int flush, std::string& out) {
  unsigned char buf[1 << 16];
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  // A completely filled buffer may mean that more output is waiting, so the loop goes on until
  // deflate leaves room. The stream keeps its window between calls, on which gzipBomb() depends.
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    deflate(&z, flush);
    out.append(reinterpret_cast<const char*>(buf), sizeof buf - z.avail_out);
  } while (z.avail_out == 0);
}

}  // namespace

Reply Reply::gzipBomb(size_t mebibytes) {
  // Once the window holds only zeros, every further MiB of zeros ended by a
  // sync flush deflates to the same bytes: they are made once and repeated.
  const std::vector<unsigned char> zeros(size_t{1} << 20, 0);
  z_stream z{};
  // Negative window bits ask for raw deflate, without zlib's header and checksum, because the gzip
  // header and trailer are added by hand below.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string first, repeat, finish;
  // The first MiB starts with an empty window and so deflates differently from the later ones. A
  // sync flush ends on a byte boundary, which lets the pieces be joined as plain bytes.
  deflateInto(z, zeros, Z_SYNC_FLUSH, first);
  deflateInto(z, zeros, Z_SYNC_FLUSH, repeat);
  deflateInto(z, {}, Z_FINISH, finish);
  deflateEnd(&z);
  std::string body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  body.reserve(10 + first.size() + repeat.size() * mebibytes + finish.size() + 8);
  body += first;
  const uLong crcOfOne = ::crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong crc = crcOfOne;
  // Starts at 1 because `first` already holds one MiB. For 3 the body is `first`, two repeats and
  // `finish`, and the checksum is combined twice without going over the zeros again.
  for (size_t i = 1; i < mebibytes; ++i) {
    body += repeat;
    crc = ::crc32_combine(crc, crcOfOne, static_cast<z_off_t>(zeros.size()));
  }
  body += finish;
  appendLE(body, static_cast<uint32_t>(crc), 4);
  appendLE(body, static_cast<uint32_t>(mebibytes << 20), 4);  // the size modulo 2^32
  Reply r = text(std::move(body), 200, "application/octet-stream");
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

// Wraps the text in stored, uncompressed blocks, so the result depends on no compressor. The loop
// runs at least once, because even an empty text needs one final block.
std::string gzip(std::string_view plain) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  size_t pos = 0;
  do {
    // A stored block's length has 16 bits. 70000 bytes therefore become a block of 65535, not
    // final, and a final one of 4465.
    const size_t n = std::min<size_t>(plain.size() - pos, 65535);
    const bool final = pos + n == plain.size();
    out += static_cast<char>(final ? 1 : 0);  // stored block
    appendLE(out, static_cast<uint32_t>(n), 2);
    // The format repeats the length as its one's complement, and a decoder rejects the block if
    // the two disagree.
    appendLE(out, static_cast<uint32_t>(~n & 0xFFFF), 2);
    out.append(plain.substr(pos, n));
    pos += n;
  } while (pos < plain.size());
  appendLE(out, crc32(plain), 4);
  appendLE(out, static_cast<uint32_t>(plain.size()), 4);
  return out;
}

struct FakeServer::Impl {
  Scheme scheme;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  // Guards everything below except `stopped`, which is waited on with it. The members above are
  // set while the server is being constructed.
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  // Keyed by method and path without the query, so a route answers whatever the query is.
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::optional<Reply> fallback;
  std::vector<RecordedRequest> requests;
  // Requests that matched no route while no fallback was set, not yet
  // reported as failures. The server's threads only note them here: gtest
  // failures are recorded on the test's thread (reportUnprogrammed).
  std::vector<std::string> unprogrammed;

  // Waits `d`, or less when the server stops; false when it stopped.
  bool stall(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex);
    // wait_for() gives up the lock while it waits, so other requests are served meanwhile. It
    // returns the predicate's value, true when stopping, hence the negation.
    return !stopped.wait_for(lock, d, [&] { return stopping; });
  }

  Reply replyFor(const RecordedRequest& r) {
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Recorded before the lookup, so that requests nobody programmed show up in requests() too.
      requests.push_back(r);
      const auto it = routes.find({r.method, r.path});
      if (it == routes.end()) {
        if (fallback) return *fallback;
        unprogrammed.push_back(r.method + " " + r.target);
        return Reply::text("fake server: no reply for " + r.method + " " + r.target, 404);
      }
      // The handler is copied and then run without the lock: it may call on() or requests() itself
      // without a deadlock, and a slow one holds up no other request.
      handler = it->second;
    }
    return handler(r);
  }

  // Fails the calling test once for each request nobody programmed a reply for.
  void reportUnprogrammed() {
    std::vector<std::string> unreported;
    {
      std::lock_guard lock(mutex);
      // Swapping empties the list under the lock, so a request is reported once however often this
      // is called.
      unreported.swap(unprogrammed);
    }
    for (const std::string& request : unreported) {
      ADD_FAILURE() << "fake server: no route and no fallback for " << request
                    << " (program it with on() or fallback())";
    }
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    const Reply reply = replyFor(record(req));
    if (reply.stallBefore.count() > 0 && !stall(reply.stallBefore)) return;
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.stallMidBody.count() == 0) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    // httplib calls the provider after serve() has returned, when `reply` is gone, so the provider
    // shares ownership of the body.
    auto body = std::make_shared<std::string>(reply.body);
    const size_t half = body->size() / 2;
    res.set_content_provider(
        body->size(), reply.contentType,
        [this, body, half, wait = reply.stallMidBody](size_t offset, size_t, httplib::DataSink& sink) {
          // The full length is announced at the start, so the client knows that more is due. A
          // body of 10 bytes sends 5, waits, then sends the rest from offset 5. With a single byte
          // `half` is 0, and the wait comes before anything is sent. Returning false makes httplib
          // abandon the body.
          if (offset == 0 && half > 0) return sink.write(body->data(), half);
          if (!stall(wait)) return false;
          return sink.write(body->data() + offset, body->size() - offset);
        });
  }
};

FakeServer::FakeServer(Scheme scheme) : impl_(std::make_unique<Impl>()) {
  impl_->scheme = scheme;
  if (scheme == Scheme::https) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    const Certificate& c = certificate();
    impl_->server = std::make_unique<httplib::SSLServer>(c.cert.c_str(), c.key.c_str());
#else
    throw std::runtime_error("fake server: no https in this build (cpp-httplib without OpenSSL)");
#endif
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  if (!impl_->server->is_valid()) throw std::runtime_error("fake server: invalid set-up");
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->serve(req, res);
  };
  auto& s = *impl_->server;
  // Every path goes to the same handler, as the matching is done in replyFor(). httplib also sends
  // HEAD requests to the Get handlers.
  s.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler);
  s.Delete(".*", handler).Options(".*", handler);
  // httplib closes a connection after this many requests; the high count keeps a client's
  // connection open through a long test.
  s.set_keep_alive_max_count(1000);
#ifdef _WIN32
  // Under Wine a reply of 50 MB takes longer than the 5 s a write may wait.
  s.set_write_timeout(60, 0);
#endif
  s.set_tcp_nodelay(true);  // no delayed-ACK stall between header and body writes
  // Binding before the thread starts means the port is known, and connections can queue, once the
  // constructor returns. A port chosen by the system keeps tests running in parallel from
  // colliding.
  impl_->port = s.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  // Shared with the thread because, after the detach below, the thread can outlive this
  // constructor's locals.
  auto listening = std::make_shared<std::atomic<bool>>(true);
  impl_->thread = std::thread([&s, listening] {
    s.listen_after_bind();
    *listening = false;
  });
  // stop() is a no-op until the loop runs, so a quick destructor would hang:
  // wait for it, but not for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!s.is_running()) {
    if (!*listening) {
      // The destructor does not run when a constructor throws, and destroying a joinable
      // std::thread ends the process, so the thread is joined here first.
      impl_->thread.join();
      throw std::runtime_error("fake server: the listen loop ended at once");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The thread still uses the server: both are left behind.
      impl_->thread.detach();
      static_cast<void>(impl_->server.release());
      throw std::runtime_error("fake server: the listen loop did not start within 30 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Bounded: the listen loop ends at stop(); a stalled reply wakes on
// `stopping`; a connection's read, write and keep-alive waits end after
// cpp-httplib's timeouts (5 s each by default).
FakeServer::~FakeServer() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex, so that a stall about to sleep cannot miss the notification. It comes
    // before stop() and join(), which would otherwise wait for stalled replies to run their full
    // time.
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // After the join no server thread can add another request, so this last report is complete.
  impl_->reportUnprogrammed();
}

// The caller chooses the host name; no slash follows the port, so a path can be appended directly.
std::string FakeServer::url(std::string_view host) const {
  const char* scheme = impl_->scheme == Scheme::https ? "https://" : "http://";
  return scheme + std::string(host) + ":" + std::to_string(impl_->port);
}

int FakeServer::port() const {
  return impl_->port;
}

void FakeServer::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path),
     [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // Programming the same method and path again replaces the earlier handler. `path` must not
  // contain a query, since requests are looked up without theirs.
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeServer::fallback(Reply reply) {
  std::lock_guard lock(impl_->mutex);
  // Once set, it answers whatever no route matches, and such requests no longer count as failures.
  impl_->fallback = std::move(reply);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  // Called before locking, because it takes the same non-recursive mutex itself. The caller then
  // gets a copy, which later requests do not change.
  impl_->reportUnprogrammed();
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

RecordedRequest FakeServer::last() const {
  impl_->reportUnprogrammed();
  std::lock_guard lock(impl_->mutex);
  // With nothing recorded, the test is marked as failed and gets an empty request, as back() on an
  // empty vector is undefined.
  if (impl_->requests.empty()) {
    ADD_FAILURE() << "fake server: no request received";
    return {};
  }
  return impl_->requests.back();
}

// The path of the certificate a client must trust to reach an https server here; it is made now if
// none has been needed yet.
std::string FakeServer::certificateFile() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return certificate().cert;
#else
  throw std::runtime_error("fake server: no https in this build (cpp-httplib without OpenSSL)");
#endif
}

bool FakeServer::httpsAvailable() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return true;
#else
  return false;
#endif
}

}  // namespace parlora::testkit
