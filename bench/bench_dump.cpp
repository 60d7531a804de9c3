// The records export of 100 collections x 100 records against a local
// server (102 requests: profile, collections, 100 record lists), beside one
// curl process fetching the same 102 URLs over one connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/client.hpp"
#include "dump/export.hpp"

namespace {

using namespace parlora;

// The server builds its whole table of replies up front and answers from it on a background
// thread, so making the JSON is not part of the timings. One benchmark drives the client and
// dump::Run against it and writes into a scratch folder; the other hands the same paths to curl
// through a shell. Both share one server, built on first use. It serves one connection until the
// peer closes it, so a client must let go of its connection before the next is answered.
constexpr int kCollections = 100;
constexpr int kRecords = 100;

// The data is pasted in unescaped, so it must already be valid JSON.
std::string envelope(const std::string& data) { return R"({"success":true,"data":)" + data + "}"; }

// Ids join both indexes: record 7 of collection 3 is "rec-3-7", with collection_id "col-3" and
// score 7.5.
std::string recordsOf(int c) {
  std::string out = "[";
  for (int r = 0; r < kRecords; ++r) {
    if (r > 0) out += ',';
    const std::string id = std::to_string(c) + "-" + std::to_string(r);
    out += R"({"id":"rec-)" + id + R"(","name":"Customer )" + id + R"(","status":"active","collection_id":"col-)" +
           std::to_string(c) + R"(","email":"customer)" + id + R"(@example.test","score":)" + std::to_string(r) +
           R"(.5,"tags":["vip","north"],"notes":"Called twice, \"asked\" for a refund","date_created":"2024-03-01T10:00:00Z"})";
  }
  return out + "]";
}

// A keep-alive HTTP/1.1 server answering GET requests from a fixed table,
// one connection at a time.
class LocalServer {
 public:
  // The table is complete before the thread starts and is not changed afterwards, so serve() reads
  // it without a lock.
  LocalServer() {
    routes_["/rest-api/profile"] = envelope(R"({"companies":{"name":"Bench Co"}})");
    std::string collections = "[";
    for (int c = 0; c < kCollections; ++c) {
      if (c > 0) collections += ',';
      collections += R"({"id":"col-)" + std::to_string(c) + R"(","name":"Collection )" + std::to_string(c) +
                     R"(","schema":{"type":"object"},"sortable_fields":["name"],"status":"active"})";
      routes_["/rest-api/collections/col-" + std::to_string(c) + "/records"] = envelope(recordsOf(c));
    }
    routes_["/rest-api/collections"] = envelope(collections + "]");

    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves the port at 0, so the system picks a free one; getsockname then reads it back
    // for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // On Linux the shutdown makes a blocked accept fail, which ends serve(). The join still waits
  // for an open connection until its peer closes.
  ~LocalServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> exportPaths() const {
    std::vector<std::string> paths = {"/rest-api/profile", "/rest-api/collections?pagesize=100"};
    for (int c = 0; c < kCollections; ++c) {
      paths.push_back("/rest-api/collections/col-" + std::to_string(c) + "/records?pagesize=100");
    }
    return paths;
  }

 private:
  void serve() {
    for (;;) {
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      handle(conn);
      ::close(conn);
    }
  }

  // Returns when the peer closes or a socket call fails; serve() then closes the connection.
  void handle(int conn) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
      size_t end;
      // A request may arrive in pieces. A GET here has no body, so the blank line ends it.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
      }
      // "GET /rest-api/collections?pagesize=100 HTTP/1.1" gives pathStart 4, and the route looked
      // up is "/rest-api/collections".
      const size_t pathStart = buffer.find(' ') + 1;
      std::string path = buffer.substr(pathStart, buffer.find(' ', pathStart) - pathStart);
      path = path.substr(0, path.find('?'));
      // Bytes after the blank line belong to the next request and stay in the buffer.
      buffer.erase(0, end + 4);
      auto it = routes_.find(path);
      const std::string body = it == routes_.end() ? R"({"success":false,"error":"not_found"})" : it->second;
      const std::string head = std::string(it == routes_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                               "\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
      const std::string reply = head + body;
      // One send may take only part of the reply. MSG_NOSIGNAL turns a vanished peer into an error
      // return instead of a SIGPIPE that would kill the benchmark.
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(conn, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    }
  }

  std::map<std::string, std::string> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

LocalServer& server() {
  static LocalServer s;
  return s;
}

// A temporary output folder, removed at exit.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    // mkdtemp fills in the X's in place, so it needs a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "parlora-bench-dump-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

const std::filesystem::path& scratch() {
  static Scratch s;
  return s.dir;
}

void BM_DumpRecords(benchmark::State& state) {
  client::Options options;
  options.environment = std::map<std::string, std::string>{};
  client::Client c = client::New(server().url(), "tok", options);
  const dump::Options records{{"records"}};
  for (auto _ : state) {
    auto result = dump::Run(c, scratch().string(), records);
    if (!result) state.SkipWithError(result.error().text().c_str());
    // Deleting the export is left out of the time.
    state.PauseTiming();
    if (result) std::filesystem::remove_all(result->RootPath);
    state.ResumeTiming();
  }
}
// Wall time, because the server's share of the work runs on another thread.
BENCHMARK(BM_DumpRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// One curl process, one connection, the same 102 URLs, bodies discarded.
void BM_CurlSameURLs(benchmark::State& state) {
  std::string cmd = "curl -s --noproxy '*' -H 'Authorization: Bearer tok'";
  // Each URL needs its own -o, and the quotes keep the shell from treating '?' as a wildcard.
  for (const std::string& path : server().exportPaths()) cmd += " -o /dev/null '" + server().url() + path + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  }
}
BENCHMARK(BM_CurlSameURLs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
