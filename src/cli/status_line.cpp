#include "cli/status_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iterator>
#include <utility>

#include "support/text.hpp"

namespace parlora::cli {
namespace {

constexpr std::string_view kEraseToEnd = "\x1b[K";
constexpr int kDefaultWidth = 80;

// The terminal that shows a status line right now, -1 when none does: what
// the signal handler erases.
volatile sig_atomic_t gDrawnOn = -1;

// The actions that the live status line's handler replaced, by signal
// number: what a signal does once the line is erased.
struct sigaction gPrevious[NSIG] = {};

void eraseThenEnd(int sig) {
  const int fd = gDrawnOn;
  if (fd >= 0) {
    static constexpr char kErase[] = "\r\x1b[K";
    [[maybe_unused]] const ssize_t n = ::write(fd, kErase, sizeof kErase - 1);
  }
  // The signal is blocked until this handler returns; then the previous
  // action takes it (the default one ends the process).
  ::sigaction(sig, &gPrevious[sig], nullptr);
  ::raise(sig);
}

}  // namespace

std::string statusText(std::string_view line, int width) {
  std::string out;
  int columns = 0;
  for (size_t i = 0; i < line.size();) {
    const text::Rune r = text::decodeRune(line, i);
    std::string_view piece = line.substr(i, r.len);
    int w = 1;
    if (!r.valid || (!text::isPrint(r.cp) && !text::isSpace(r.cp))) {
      piece = "?";
    } else if (text::isSpace(r.cp)) {
      piece = " ";
    } else {
      w = text::displayWidth(r.cp);
    }
    if (columns + w >= width) break;
    out += piece;
    columns += w;
    i += r.len;
  }
  return out;
}

StatusLine::StatusLine(Output& out, int fd) : out_(out), fd_(fd) {
  struct sigaction action = {};
  action.sa_handler = eraseThenEnd;
  ::sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &action, &previous_[i]);
    gPrevious[kSignals[i]] = previous_[i];
  }
}

StatusLine::~StatusLine() {
  clear();
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
}

void StatusLine::show(std::string_view line) {
  std::string text = statusText(line, width());
  if (drawn_ && text == shown_) return;
  out_.write("\r" + text + std::string(kEraseToEnd));
  drawn_ = true;
  gDrawnOn = fd_;
  shown_ = std::move(text);
}

void StatusLine::clear() {
  if (!drawn_) return;
  gDrawnOn = -1;
  out_.write("\r" + std::string(kEraseToEnd));
  drawn_ = false;
  shown_.clear();
}

int StatusLine::width() const {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return kDefaultWidth;
}

std::optional<StatusLine> terminalStatusLine(Output& err, std::string_view term) {
  const int fd = err.fd();
  if (fd < 0 || term.empty() || term == "dumb" || ::isatty(fd) != 1) return std::nullopt;
  return std::optional<StatusLine>(std::in_place, err, fd);
}

}  // namespace parlora::cli
