#include "cli/main_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>

#include "cli/app.hpp"

namespace parlora::cli {
namespace {

// Unbuffered stream over a file descriptor: every write of the stream is one
// write(2) (looping only on short writes), so a printed result goes out whole.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const ssize_t w = ::write(fd_, s + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return done;
      }
      done += w;
    }
    return done;
  }
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }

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
  FdBuf outBuf(STDOUT_FILENO);
  FdBuf errBuf(STDERR_FILENO);
  std::ostream out(&outBuf);
  std::ostream err(&errBuf);
  IO io{out, err};
  return run(args, env, io);
}

}  // namespace parlora::cli
