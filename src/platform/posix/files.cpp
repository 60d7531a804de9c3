#include "platform/files.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2, renamex_np
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd.hpp"
#include "platform/system_error.hpp"

namespace parlora::platform {

namespace detail {

// The descriptor behind a File.
struct FileAccess {
  static int fd(const File& file) { return static_cast<int>(file.native_); }
  static File adopt(posix::UniqueFd fd) { return File(fd.release()); }
  static posix::UniqueFd take(File& file) { return posix::UniqueFd(static_cast<int>(std::exchange(file.native_, File::kNone))); }
};

}  // namespace detail

namespace {

using detail::FileAccess;

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

Result<File> openAs(const std::string& path, int flags) {
  PARLORA_TRY_ASSIGN(posix::UniqueFd fd, posix::openFile(path.c_str(), flags | O_CLOEXEC, kFileMode));
  return FileAccess::adopt(std::move(fd));
}

Status fromErrno(int rc) {
  if (rc != 0) return fail(systemError(errno));
  return {};
}

// A new hard link never replaces anything either; then the old name goes.
Status linkThenUnlink(const std::string& from, const std::string& to) {
  PARLORA_TRY(fromErrno(::link(from.c_str(), to.c_str())));
  ::unlink(from.c_str());
  return {};
}

}  // namespace

Status File::close() {
  if (native_ == kNone) return {};
  return FileAccess::take(*this).close();
}

Result<File> openForReading(const std::string& path) { return openAs(path, O_RDONLY); }

Result<size_t> regularFileSize(const File& file) {
  struct stat info {};
  if (::fstat(FileAccess::fd(file), &info) != 0) return fail(systemError(errno));
  return S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) : size_t{0};
}

Result<size_t> readSome(File& file, char* dst, size_t n) { return posix::readSome(FileAccess::fd(file), dst, n); }

Result<File> createNew(const std::string& path) { return openAs(path, O_WRONLY | O_CREAT | O_EXCL); }

Status writeAll(File& file, std::string_view data) { return posix::writeAll(FileAccess::fd(file), data); }

// The system's own no-replace rename where configure found one (Linux's
// renameat2, macOS's renamex_np), else a new link and the removal of the
// old name; the file systems that refuse the former fall back to the latter.
Status renameNoReplace(const std::string& from, const std::string& to) {
#if PARLORA_HAVE_RENAMEAT2
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail(systemError(errno));
#elif PARLORA_HAVE_RENAMEX_NP
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return {};
  if (errno != ENOTSUP && errno != EINVAL) return fail(systemError(errno));
#endif
  return linkThenUnlink(from, to);
}

Status removeFile(const std::string& path) { return fromErrno(::unlink(path.c_str())); }

Status makeDir(const std::string& path) { return fromErrno(::mkdir(path.c_str(), kDirMode)); }

Result<PathKind> queryPath(const std::string& path, Links links) {
  struct stat st {};
  const int rc = links == Links::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return fail(systemError(errno));
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
}

}  // namespace parlora::platform
