// A local server for the whole-process benchmarks. Every GET is answered
// with the bytes of one file (read once, served from memory, never
// compressed); every POST body is read to the end and dropped, then answered
// with a small send-message result. Prints its base URL as the first line.
//   bench_server --body FILE
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr const char* kSent = R"({"success":true,"data":{"mode":"now","deliveries":[]}})";

std::string readWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Serves `body` from memory in 1 MB pieces, with a Content-Length.
void serveFixed(const std::string& body, httplib::Response& res) {
  res.set_content_provider(body.size(), "application/json",
                           [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                             const size_t n = std::min<size_t>(length, 1 << 20);
                             sink.write(body.data() + offset, n);
                             return true;
                           });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--body") {
    std::cerr << "usage: bench_server --body FILE\n";
    return 2;
  }
  const std::string body = readWhole(argv[2]);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  httplib::Server server;
  server.set_payload_max_length(1ULL << 32);
  server.Get(".*", [&body](const httplib::Request&, httplib::Response& res) { serveFixed(body, res); });
  server.Post(".*", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
    size_t bytes = 0;
    read([&bytes](const char*, size_t n) {
      bytes += n;
      return true;
    });
    res.set_content(kSent, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::cerr << "bench_server: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::cout << "http://127.0.0.1:" << port << std::endl;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop, &sig);
    server.stop();
  });
  waiter.detach();
  return server.listen_after_bind() ? 0 : 1;
}
