// The file system as the export and the body readers use it. Paths are UTF-8
// texts everywhere (on Windows they go to the wide API). A call that fails
// gives back the system's error (platform/system_error.hpp): its text made
// in this layer, its errno value in Error::systemCode, so that callers tell
// "does not exist" (std::errc::no_such_file_or_directory) and "exists"
// (std::errc::file_exists) apart the same way on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::platform {

namespace detail {
struct FileAccess;
}

// An open file, closed on destruction. What the system knows it by (a
// descriptor, a handle) stays inside this layer.
class File {
 public:
  File() = default;
  File(File&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      (void)close();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { (void)close(); }

  explicit operator bool() const { return native_ != kNone; }
  // Closes now; the error of closing is the only report of a failed
  // write-back. Closing a closed File does nothing.
  Status close();

 private:
  friend struct detail::FileAccess;
  static constexpr intptr_t kNone = -1;
  explicit File(intptr_t native) : native_(native) {}
  intptr_t native_ = kNone;
};

// Opens an existing file for reading.
Result<File> openForReading(const std::string& path);
// The size of a regular file (0 for anything else: a pipe, a device).
Result<size_t> regularFileSize(const File& file);
// Reads at most `n` bytes into `dst`: the count, 0 at the end of the file.
Result<size_t> readSome(File& file, char* dst, size_t n);
// Appends everything up to the end of the file to `out`.
Status readAll(File& file, std::string& out);
Status readAll(File& file, buffer::PaddedBuffer& out);

// Creates a new file (mode 0644) for writing; it must not exist yet
// (std::errc::file_exists).
Result<File> createNew(const std::string& path);
Status writeAll(File& file, std::string_view data);
// Renames `from` to `to` without ever replacing what is at `to`
// (std::errc::file_exists). Where the file system ignores letter case, a
// name differing only in case is taken as well.
Status renameNoReplace(const std::string& from, const std::string& to);
Status removeFile(const std::string& path);

// Creates one folder (mode 0755); std::errc::file_exists when something is there.
Status makeDir(const std::string& path);

enum class PathKind { directory, other };
enum class Links { follow, noFollow };
// A status query: what is at `path`, or std::errc::no_such_file_or_directory
// when nothing is, or another error.
Result<PathKind> queryPath(const std::string& path, Links links = Links::follow);

}  // namespace parlora::platform
