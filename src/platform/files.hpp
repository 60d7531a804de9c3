// The file system as the export and the body readers use it. Paths are UTF-8
// texts everywhere (on Windows they go to the wide API); failures are errno
// values (0: none) on every system, Windows' own codes mapped to the nearest
// one, so that messages read the same (std::generic_category().message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/padded_buffer.hpp"

namespace parlora::platform {

// An open file (a descriptor or a handle), closed on destruction.
class File {
 public:
  File() = default;
  explicit File(intptr_t native) : native_(native) {}
  File(File&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  explicit operator bool() const { return native_ != kNone; }
  intptr_t native() const { return native_; }
  // Closes now: 0, or the error of closing (a write-back error shows only here).
  int close();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t native_ = kNone;
};

// Opens an existing file for reading.
int openForReading(const std::string& path, File& file);
// The size of a regular file (0 for anything else: a pipe, a device).
int regularFileSize(const File& file, size_t& size);
// Reads at most `n` bytes; `got` is 0 at the end of the file.
int readSome(File& file, char* dst, size_t n, size_t& got);
// Appends everything up to the end of the file.
int readAll(File& file, std::string& out);
int readAll(File& file, memory::PaddedBuffer& out);

// Creates a new file (mode 0644) that must not exist yet (EEXIST), for writing.
int createNew(const std::string& path, File& file);
int writeAll(File& file, std::string_view data);
// Renames `from` to `to` without ever replacing what is at `to` (EEXIST).
// Where the file system ignores letter case, a name differing only in case
// is taken as well.
int renameNoReplace(const std::string& from, const std::string& to);
int removeFile(const std::string& path);

// Creates one folder (mode 0755); EEXIST when something is there.
int makeDir(const std::string& path);

enum class PathKind { directory, other };
enum class Links { follow, noFollow };
// A status query: 0 and what is at `path`, ENOENT when nothing is, or
// another error.
int queryPath(const std::string& path, PathKind& kind, Links links = Links::follow);

}  // namespace parlora::platform
