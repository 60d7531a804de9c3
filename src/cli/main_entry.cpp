#include "cli/main_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/app.hpp"

namespace parlora::cli {
namespace {

// Output to a file descriptor: every write is one write(2), looping only on
// short writes and interruptions.
class FdOutput : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}

  bool write(std::string_view text) override {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(w);
    }
    return true;
  }
  int fd() const override { return fd_; }

 private:
  int fd_;
};

}  // namespace

int mainEntry(int argc, char** argv, char** envp) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Environment env;
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  FdOutput out(STDOUT_FILENO);
  FdOutput err(STDERR_FILENO);
  IO io{out, err};
  return run(args, env, io);
}

}  // namespace parlora::cli
