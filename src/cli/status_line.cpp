#include "cli/status_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "support/text.hpp"

namespace parlora::cli {
namespace {

constexpr std::string_view kEraseToEnd = "\x1b[K";
constexpr int kDefaultWidth = 80;

}  // namespace

std::string statusText(std::string_view line, int width) {
  std::string out;
  int columns = 0;
  for (size_t i = 0; i < line.size();) {
    const text::Rune r = text::decodeRune(line, i);
    std::string_view piece = line.substr(i, static_cast<size_t>(r.len));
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
    i += static_cast<size_t>(r.len);
  }
  return out;
}

void StatusLine::show(std::string_view line) {
  std::string text = statusText(line, width());
  if (drawn_ && text == shown_) return;
  out_.write("\r" + text + std::string(kEraseToEnd));
  drawn_ = true;
  shown_ = std::move(text);
}

void StatusLine::clear() {
  if (!drawn_) return;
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
  return StatusLine(err, fd);
}

}  // namespace parlora::cli
