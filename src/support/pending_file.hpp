// The one file that a process ended by a signal must not leave behind: the
// temporary file being written, before it is complete and moved into place.
#pragma once

#include <string>

namespace parlora::posix {

// Names `path` as the pending file while it lives (one at a time). `path`
// must stay unchanged until the PendingFile is destroyed.
class PendingFile {
 public:
  explicit PendingFile(const std::string& path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
};

// Removes the pending file, if there is one, and forgets it. Safe in a
// signal handler (one unlink(2), no allocation).
void removePendingFile();

}  // namespace parlora::posix
