// A live status line on a terminal: one line of text redrawn in place
// (carriage return, the text, erase to the end of the line) and erased
// again at the end, so that the terminal is left showing only what was
// printed around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/app.hpp"
#include "platform/interrupt.hpp"

namespace parlora::cli {

// `line` made fit for one line of a terminal `width` columns wide: white
// space as blanks, control and other non-printable characters and invalid
// UTF-8 as '?', cut to fewer than `width` columns so it never wraps.
std::string statusText(std::string_view line, int width);

// While a status line lives, an interruption (Ctrl-C; SIGTERM and SIGHUP on
// POSIX) first erases the line it shows, then goes on as it would have (so
// an interrupted run still ends with status 130). One at a time.
class StatusLine {
 public:
  // Draws on `out`, which writes to the terminal open as `fd`.
  StatusLine(Output& out, int fd);
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Replaces the line shown with `line` (made safe by statusText).
  void show(std::string_view line);
  // Erases the line shown, if any, leaving the cursor at the start of the
  // empty line.
  void clear();

 private:
  // The terminal's width now, or 80 when it does not tell.
  int width() const;

  Output& out_;
  int fd_;
  bool drawn_ = false;  // a line is on the terminal
  std::string shown_;   // and this is its text
  platform::OnInterrupt onInterrupt_;
};

// A status line on `err` when it writes to a terminal that can redraw a line
// (platform::canShowStatusLine; `term` is the TERM variable).
std::optional<StatusLine> terminalStatusLine(Output& err, std::string_view term);

}  // namespace parlora::cli
