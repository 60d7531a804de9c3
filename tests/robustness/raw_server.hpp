// A bare TCP listener on 127.0.0.1 for what a well-behaved HTTP server
// library will not do: lie about Content-Length, cut a body short, trickle
// bytes, or say nothing at all.
//
//   RawServer server([](RawServer::Connection& c) {
//     c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":");
//   });  // returning closes the connection
//
// Connections are served one after another on one thread. The script runs
// once the request head (up to the empty line) has arrived, or at once when
// the server is told not to read the request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace parlora::robustness {

class RawServer {
 public:
  // A socket: a descriptor on POSIX, a SOCKET on Windows; -1 when none.
  using Socket = std::intptr_t;

  class Connection {
   public:
    Connection(Socket fd, const RawServer& server) : fd_(fd), server_(server) {}
    // Writes all of `bytes`; false when the peer is gone or the server stops.
    bool send(std::string_view bytes);
    // Waits `d`, or less when the server stops; false when it stopped.
    bool stall(std::chrono::milliseconds d) const;
    // Waits until the server stops.
    void stallForever() const {
      while (stall(std::chrono::hours(1))) {
      }
    }

   private:
    Socket fd_;
    const RawServer& server_;
  };
  using Script = std::function<void(Connection&)>;
  enum class ReadRequest { head, no };

  explicit RawServer(Script script, ReadRequest read = ReadRequest::head);
  // Stops the listener; a script that stalls is cut short.
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  // Connections accepted so far.
  int connections() const { return connections_.load(); }

 private:
  void serve();
  bool readHead(Socket fd) const;

  Script script_;
  ReadRequest read_;
  Socket listen_ = -1;
  // Readable once the server stops, which ends every wait: a pipe on POSIX,
  // a UDP socket on loopback that the server sends a byte to on Windows.
  Socket wakeRead_ = -1;
  Socket wakeWrite_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace parlora::robustness
