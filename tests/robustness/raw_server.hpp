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
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix/fd.hpp"

namespace parlora::robustness {

class RawServer {
 public:
  class Connection {
   public:
    Connection(int fd, const RawServer& server) : fd_(fd), server_(server) {}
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
    int fd_;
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
  bool readHead(int fd) const;

  Script script_;
  ReadRequest read_;
  posix::UniqueFd listen_;
  // A pipe: writing to it stops every wait.
  posix::UniqueFd wakeRead_;
  posix::UniqueFd wakeWrite_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace parlora::robustness
