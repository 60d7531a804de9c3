#include "platform/files.hpp"

#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/system_error.hpp"
#include "platform/windows/wide.hpp"

namespace parlora::platform {

namespace detail {

// The handle behind a File.
struct FileAccess {
  static HANDLE handle(const File& file) { return reinterpret_cast<HANDLE>(file.native_); }
  static File adopt(HANDLE h) { return File(reinterpret_cast<intptr_t>(h)); }
  static HANDLE take(File& file) { return reinterpret_cast<HANDLE>(std::exchange(file.native_, File::kNone)); }
};

}  // namespace detail

namespace {

using detail::FileAccess;
using windows::lastError;
using windows::widenPath;

Result<File> openAs(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  const HANDLE h =
      CreateFileW(widenPath(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError());
  return FileAccess::adopt(h);
}

// The outcome of a call that reports failure by returning FALSE.
Status check(BOOL ok) {
  if (!ok) return fail(lastError());
  return {};
}

PathKind kindOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::other;
}

}  // namespace

Status File::close() {
  if (native_ == kNone) return {};
  return check(CloseHandle(FileAccess::take(*this)));
}

Result<File> openForReading(const std::string& path) {
  auto file = openAs(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  // Windows refuses to open a folder as a file with "access denied": say
  // what POSIX says.
  if (!file && file.error().systemCode() == std::errc::permission_denied) {
    const DWORD attributes = GetFileAttributesW(widenPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && kindOf(attributes) == PathKind::directory) {
      return fail(systemError(EISDIR));
    }
  }
  return file;
}

Result<size_t> regularFileSize(const File& file) {
  const HANDLE h = FileAccess::handle(file);
  if (GetFileType(h) != FILE_TYPE_DISK) return size_t{0};
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(h, &n)) return fail(lastError());
  return n.QuadPart > 0 ? static_cast<size_t>(n.QuadPart) : size_t{0};
}

Result<size_t> readSome(File& file, char* dst, size_t n) {
  DWORD read = 0;
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!ReadFile(FileAccess::handle(file), dst, want, &read, nullptr)) {
    // The writer of a pipe is gone: that is the end of it.
    if (GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
    return fail(lastError());
  }
  return size_t{read};
}

Result<File> createNew(const std::string& path) {
  // Shared for deletion, so that an interruption can remove it while it is open.
  return openAs(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW);
}

Status writeAll(File& file, std::string_view data) {
  while (!data.empty()) {
    const DWORD want = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    PARLORA_TRY(check(WriteFile(FileAccess::handle(file), data.data(), want, &written, nullptr)));
    data.remove_prefix(written);
  }
  return {};
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` is taken,
  // in any letter case.
  return check(MoveFileExW(widenPath(from).c_str(), widenPath(to).c_str(), 0));
}

Status removeFile(const std::string& path) { return check(DeleteFileW(widenPath(path).c_str())); }

Status makeDir(const std::string& path) { return check(CreateDirectoryW(widenPath(path).c_str(), nullptr)); }

Result<PathKind> queryPath(const std::string& path, Links links) {
  const std::wstring wide = widenPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(lastError());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || links == Links::noFollow) return kindOf(attributes);
  // A link: what it leads to, if anything.
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError());
  BY_HANDLE_FILE_INFORMATION info{};
  Result<PathKind> kind = PathKind::other;
  if (GetFileInformationByHandle(h, &info)) {
    kind = kindOf(info.dwFileAttributes);
  } else {
    kind = fail(lastError());
  }
  CloseHandle(h);
  return kind;
}

}  // namespace parlora::platform
