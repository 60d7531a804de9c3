#include "platform/files.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd.hpp"

namespace parlora::platform {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

int fdOf(const File& file) { return static_cast<int>(file.native()); }

int openAs(const std::string& path, int flags, File& file) {
  posix::UniqueFd fd = posix::openFile(path.c_str(), flags | O_CLOEXEC, kFileMode);
  if (!fd) return errno;
  file = File(fd.release());
  return 0;
}

}  // namespace

int File::close() {
  if (native_ == kNone) return 0;
  // close(2) is not retried: on Linux the descriptor is gone even when it
  // reports EINTR.
  const int rc = ::close(static_cast<int>(std::exchange(native_, kNone)));
  return rc == 0 ? 0 : errno;
}

int openForReading(const std::string& path, File& file) { return openAs(path, O_RDONLY, file); }

int regularFileSize(const File& file, size_t& size) {
  struct stat info {};
  if (::fstat(fdOf(file), &info) != 0) return errno;
  size = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  return 0;
}

int readSome(File& file, char* dst, size_t n, size_t& got) {
  const ssize_t rc = posix::readSome(fdOf(file), dst, n);
  if (rc < 0) return errno;
  got = static_cast<size_t>(rc);
  return 0;
}

int createNew(const std::string& path, File& file) { return openAs(path, O_WRONLY | O_CREAT | O_EXCL, file); }

int writeAll(File& file, std::string_view data) { return posix::writeAll(fdOf(file), data); }

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a new hard link never
  // replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int makeDir(const std::string& path) { return ::mkdir(path.c_str(), kDirMode) == 0 ? 0 : errno; }

int queryPath(const std::string& path, PathKind& kind, Links links) {
  struct stat st {};
  const int rc = links == Links::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return errno;
  kind = S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
  return 0;
}

}  // namespace parlora::platform
