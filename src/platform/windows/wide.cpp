/*
 * Converts text between UTF-8 and UTF-16, prepares paths for the wide file API and translates
 * Windows error codes. Both conversions call the system twice, once to measure and once to fill a
 * string of that size. widenPath builds on widen and falls back to the plain widened path when no
 * absolute form can be had. lastError must be called before another API call replaces the thread's
 * error code.
 */
#include "platform/windows/wide.hpp"

#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/system_error.hpp"

namespace parlora::platform::windows {

std::wstring widen(std::string_view text) {
  // The API rejects a length of zero and takes an int, so these sizes never reach it. With an
  // explicit length no terminating null is counted or written.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widenPath(std::string_view path) {
  std::wstring wide = widen(path);
  if (wide.empty() || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  // CreateDirectoryW's limit, below the MAX_PATH of the other calls. A short
  // relative path may be long once made absolute: the length asked for
  // first counts the terminating null.
  constexpr DWORD kLimit = MAX_PATH - 12;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // kLimit is 260 - 12 = 248: a full path of 247 characters (needed = 248) goes as it is, one of
  // 248 (needed = 249) gets the prefix.
  if (needed == 0 || needed - 1 < kLimit) return wide;
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  // On success the length comes back without the null, so it is below `needed`; a larger value
  // means the buffer no longer suffices, as when the current folder changed between the calls.
  if (n == 0 || n >= needed) return wide;
  full.resize(n);
  // Must come before the share test, because these prefixes also begin with two backslashes.
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return wide;
}

int errnoOf(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    // openForReading relies on ERROR_ACCESS_DENIED becoming EACCES to notice that the path is a
    // folder.
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    // Codes without an entry become EIO, so a caller that must tell one apart needs a case for it
    // above.
    default:
      return EIO;
  }
}

Error lastError() { return systemError(errnoOf(GetLastError())); }

}  // namespace parlora::platform::windows
