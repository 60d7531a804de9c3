/*
 * Draws, redraws and erases one line on a terminal. show and clear keep gDrawnOn in step with what
 * is drawn, and the interruption handler reads it to erase the line.
 */
#include "cli/status_line.hpp"

#include <atomic>
#include <utility>

#include "platform/streams.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

constexpr std::string_view kEraseToEnd = "\x1b[K";
constexpr int kDefaultWidth = 80;

// The terminal that shows a status line right now, -1 when none does: what
// the interruption handler erases.
std::atomic<int> gDrawnOn{-1};

void eraseLine() {
  const int fd = gDrawnOn.load();
  if (fd < 0) return;
  static constexpr char kErase[] = "\r\x1b[K";
  // The size leaves out the terminating NUL. The fixed array spares the handler any allocation.
  platform::writeFromInterrupt(fd, kErase, sizeof kErase - 1);
}

}  // namespace

std::string statusText(std::string_view line, int width) {
  std::string out;
  int columns = 0;
  for (size_t i = 0; i < line.size();) {
    const text::CodePoint r = text::decodeCodePoint(line, i);
    std::string_view piece = line.substr(i, r.len);
    int w = 1;
    if (!r.valid || (!text::isPrint(r.cp) && !text::isSpace(r.cp))) {
      piece = "?";
    } else if (text::isSpace(r.cp)) {
      piece = " ";
    } else {
      w = text::displayWidth(r.cp);
    }
    // At width 80 this keeps at most 79 columns; a two-column character at column 78 is dropped
    // whole.
    if (columns + w >= width) break;
    out += piece;
    columns += w;
    i += r.len;
  }
  return out;
}

StatusLine::StatusLine(Output& out, int fd) : out_(out), fd_(fd), onInterrupt_(eraseLine) {}

StatusLine::~StatusLine() { clear(); }

void StatusLine::show(std::string_view line) {
  std::string text = statusText(line, width());
  // Compares the text after cutting, so a change beyond the edge causes no redraw.
  if (drawn_ && text == shown_) return;
  out_ << "\r" + text + std::string(kEraseToEnd);
  drawn_ = true;
  gDrawnOn = fd_;
  shown_ = std::move(text);
}

void StatusLine::clear() {
  if (!drawn_) return;
  // Reset first, so that an interruption from here on leaves the terminal alone.
  gDrawnOn = -1;
  out_ << "\r" + std::string(kEraseToEnd);
  drawn_ = false;
  shown_.clear();
}

int StatusLine::width() const {
  const int columns = platform::terminalWidth(fd_);
  return columns > 0 ? columns : kDefaultWidth;
}

std::optional<StatusLine> terminalStatusLine(Output& err, std::string_view term) {
  const int fd = err.fd();
  if (fd < 0 || !platform::canShowStatusLine(fd, term)) return std::nullopt;
  // Built in place because StatusLine can be neither copied nor moved.
  return std::optional<StatusLine>(std::in_place, err, fd);
}

}  // namespace parlora::cli
