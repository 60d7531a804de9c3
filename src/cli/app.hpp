// The front end's entry: runs one command line on injected arguments,
// environment and streams, and returns the exit status (0 or 1).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/http.hpp"
#include "support/error.hpp"

namespace parlora::cli {

using Environment = std::map<std::string, std::string>;

// Where the tool's text goes. Each write is passed on whole, in one piece.
// A result printed with printJSON is made whole first and written once, so a
// failure before that write leaves standard output empty. A record list
// (printRecordStream) goes out in pieces of about 1 MiB as it is made, so a
// failure part-way (a write that fails, memory that runs out) leaves the
// pieces before it on standard output: a JSON text cut off mid-list. (Not a
// std::ostream: the locale set-up of iostreams would cost every start of the
// tool.)
class Output {
 public:
  virtual ~Output() = default;
  // Writes all of `text`; when it could not, the error says why in the
  // system's words ("No space left on device").
  virtual Status write(std::string_view text) = 0;
  // The file descriptor written to, or -1 when there is none (output kept
  // in memory); lets a command ask whether it writes to a terminal.
  virtual int fd() const { return -1; }
  // Writes `text` whatever comes of it (messages on standard error, which
  // have nowhere else to go).
  Output& operator<<(std::string_view text) {
    (void)write(text);
    return *this;
  }
};

// Output kept in memory.
class StringOutput : public Output {
 public:
  Status write(std::string_view text) override {
    text_.append(text);
    return {};
  }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// Output to a file descriptor: every write goes out whole through
// platform::writeAll (one write(2) on POSIX, looping only on short writes
// and interruptions; UTF-16 on a Windows console).
class FdOutput : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  Status write(std::string_view text) override;
  int fd() const override { return fd_; }

 private:
  int fd_;
};

struct IO {
  Output& out;
  Output& err;
};

// What tests may change about the process: HTTP options (short timeouts, a
// test CA, names resolved to loopback). Their environment is always the one
// given to run().
struct Hooks {
  client::Options http;
};

// `args` are the words after the program name.
int run(const std::vector<std::string>& args, const Environment& env, IO& io,
        const Hooks& hooks = {});

}  // namespace parlora::cli
