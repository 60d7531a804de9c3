#include "platform/files.hpp"

#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/windows/wide.hpp"

namespace parlora::platform {
namespace {

using windows::lastErrno;
using windows::widen;

HANDLE handleOf(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

int openAs(const std::string& path, DWORD access, DWORD share, DWORD disposition, File& file) {
  const HANDLE h = CreateFileW(widen(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  file = File(reinterpret_cast<intptr_t>(h));
  return 0;
}

}  // namespace

int File::close() {
  if (native_ == kNone) return 0;
  const HANDLE h = reinterpret_cast<HANDLE>(std::exchange(native_, kNone));
  return CloseHandle(h) ? 0 : lastErrno();
}

int openForReading(const std::string& path, File& file) {
  const int err =
      openAs(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, file);
  // Windows refuses to open a folder as a file with "access denied": say
  // what POSIX says.
  if (err == EACCES) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  }
  return err;
}

int regularFileSize(const File& file, size_t& size) {
  size = 0;
  if (GetFileType(handleOf(file)) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(handleOf(file), &n)) return lastErrno();
  if (n.QuadPart > 0) size = static_cast<size_t>(n.QuadPart);
  return 0;
}

int readSome(File& file, char* dst, size_t n, size_t& got) {
  DWORD read = 0;
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!ReadFile(handleOf(file), dst, want, &read, nullptr)) {
    // The writer of a pipe is gone: that is the end of it.
    if (GetLastError() == ERROR_BROKEN_PIPE) {
      got = 0;
      return 0;
    }
    return lastErrno();
  }
  got = read;
  return 0;
}

int createNew(const std::string& path, File& file) {
  // Shared for deletion, so that an interruption can remove it while it is open.
  return openAs(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, file);
}

int writeAll(File& file, std::string_view data) {
  while (!data.empty()) {
    const DWORD want = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(handleOf(file), data.data(), want, &written, nullptr)) return lastErrno();
    data.remove_prefix(written);
  }
  return 0;
}

int renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` is taken,
  // in any letter case.
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0) ? 0 : lastErrno();
}

int removeFile(const std::string& path) { return DeleteFileW(widen(path).c_str()) ? 0 : lastErrno(); }

int makeDir(const std::string& path) { return CreateDirectoryW(widen(path).c_str(), nullptr) ? 0 : lastErrno(); }

int queryPath(const std::string& path, PathKind& kind, Links links) {
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastErrno();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || links == Links::noFollow) {
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::other;
    return 0;
  }
  // A link: what it leads to, if anything.
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info);
  const int err = ok ? 0 : lastErrno();
  CloseHandle(h);
  if (ok) kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::other;
  return err;
}

}  // namespace parlora::platform
