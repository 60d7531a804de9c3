#include "platform/streams.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_error.hpp"
#include "platform/windows/wide.hpp"

namespace parlora::platform {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

Status writeBytes(HANDLE h, std::string_view text) {
  while (!text.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, text.data(), want, &written, nullptr)) return fail(windows::lastError());
    text.remove_prefix(written);
  }
  return {};
}

// The console takes UTF-16; long texts go in pieces that never split a
// surrogate pair.
Status writeConsole(HANDLE h, std::string_view text) {
  const std::wstring wide = windows::widen(text);
  std::wstring_view rest(wide);
  constexpr size_t kPiece = 8192;
  while (!rest.empty()) {
    size_t n = std::min(rest.size(), kPiece);
    if (n < rest.size() && rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF) --n;
    DWORD written = 0;
    if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(n), &written, nullptr)) return fail(windows::lastError());
    if (written == 0) return fail(systemError(EIO));
    rest.remove_prefix(written);
  }
  return {};
}

}  // namespace

Status prepareStandardStreams() {
  // Bytes as they are: no CR put before LF, no end at a Ctrl-Z.
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  return {};
}

Status writeAll(int fd, std::string_view text) {
  const HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return fail(systemError(EBADF));
  return isConsole(h) ? writeConsole(h, text) : writeBytes(h, text);
}

void writeFromInterrupt(int fd, const char* data, size_t size) {
  // On the console handler's thread, while the main thread goes on: nothing
  // allocated, nothing locked, so the console's UTF-16 is made on the stack,
  // piece by piece, each ending before a character that would not fit.
  const HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  const bool console = isConsole(h);
  constexpr size_t kPiece = 512;
  wchar_t wide[kPiece];
  while (size > 0) {
    size_t n = std::min(size, kPiece);
    DWORD written = 0;
    if (console) {
      // Not within a UTF-8 sequence: back to the byte that starts one.
      if (n < size) {
        size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(data[start]) & 0xC0u) == 0x80u) --start;
        if (start > 0) n = start;
      }
      const int count = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(n), wide, static_cast<int>(kPiece));
      if (count <= 0 || !WriteConsoleW(h, wide, static_cast<DWORD>(count), &written, nullptr)) return;
    } else {
      if (!WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) || written == 0) return;
      n = written;
    }
    data += n;
    size -= n;
  }
}

bool canShowStatusLine(int fd, std::string_view term) {
  if (fd < 0 || term == "dumb") return false;
  const HANDLE h = handleOf(fd);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // Older consoles refuse the mode: then no status line at all.
  return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalWidth(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handleOf(fd), &info)) return 0;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? width : 0;
}

}  // namespace parlora::platform
