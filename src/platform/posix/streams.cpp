/*
 * Readies and writes to descriptors through the helpers of posix/fd.cpp, and asks the system about
 * the terminal behind one.
 */
#include "platform/streams.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix/fd.hpp"

namespace parlora::platform {

Status prepareStandardStreams() {
  if (Status s = posix::openStandardDescriptors(); !s) return fail(Error::wrap("open /dev/null: ", s.error()));
  return {};
}

Status writeAll(int fd, std::string_view text) { return posix::writeAll(fd, text); }

void writeFromInterrupt(int fd, const char* data, size_t size) {
  // One plain write, with no retry and no report: a short or failed write is dropped.
  [[maybe_unused]] const ssize_t n = ::write(fd, data, size);
}

bool canShowStatusLine(int fd, std::string_view term) {
  return fd >= 0 && !term.empty() && term != "dumb" && ::isatty(fd) == 1;
}

int terminalWidth(int fd) {
  winsize ws{};
  // A pipe or file fails the ioctl, and a terminal may report 0 columns; both give 0.
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 0;
}

}  // namespace parlora::platform
