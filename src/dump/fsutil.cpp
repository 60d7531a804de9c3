#include "dump/fsutil.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/files.hpp"
#include "platform/interrupt.hpp"
#include "platform/random.hpp"
#include "platform/system_error.hpp"
#include "support/text.hpp"

namespace parlora::dump {
namespace {

using platform::PathStyle;
using platform::baseName;
using platform::dirName;
using platform::isSeparator;
using platform::joinPath;
using platform::volumeLength;

// "op path: reason", the reason as the platform words it.
Error fsError(std::string_view op, std::string_view path, Error cause) {
  std::string prefix(op);
  prefix += ' ';
  prefix += path;
  prefix += ": ";
  return Error::wrap(prefix, std::move(cause));
}

bool failedWith(const Error& e, std::errc code) { return e.systemCode() == code; }

bool isSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Replaces each maximal run of unsafe characters (a whole code point or an
// invalid byte each) with one '_'. Safe characters are all ASCII, so a run
// of unsafe bytes is exactly a run of unsafe characters.
std::string replaceUnsafeRuns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inRun = false;
  for (const char c : s) {
    if (isSafeChar(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += '_';
      inRun = true;
    }
  }
  return out;
}

std::string_view trimDotsAndUnderscores(std::string_view s) {
  const size_t begin = s.find_first_not_of("._");
  if (begin == std::string_view::npos) return {};
  const size_t end = s.find_last_not_of("._");
  return s.substr(begin, end - begin + 1);
}

bool isDir(const std::string& path, platform::Links links) {
  const auto kind = platform::queryPath(path, links);
  return kind && *kind == platform::PathKind::directory;
}

// `n` letters and digits that differ from one call to the next.
std::string randomLetters(size_t n) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes(n, '\0');
  if (!platform::randomBytes(bytes.data(), n)) {
    // No entropy to be had yet: a clock reading and a counter still differ.
    static uint64_t calls = 0;
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (++calls * 0x9E3779B97F4A7C15u);
    for (char& b : bytes) {
      b = static_cast<char>(x);
      x = (x >> 8) | (x << 56);
    }
  }
  for (char& b : bytes) b = kLetters[static_cast<unsigned char>(b) % kLetters.size()];
  return bytes;
}

struct TempFile {
  platform::File file;
  std::string path;
};

// A new, empty temporary file beside `path`, in its folder `dir`: hidden,
// ".NAME.tmpXXXXXX" with NAME cut to keep it within kMaxNameBytes, so that
// it is never taken for an export file. Errors name the final `path`.
parlora::Result<TempFile> createTemp(const std::string& dir, const std::string& path) {
  static constexpr std::string_view kTag = ".tmp";
  static constexpr size_t kRandomLetters = 6;
  const std::string_view name =
      cutAtCharBoundary(baseName(path), kMaxNameBytes - 1 - kTag.size() - kRandomLetters);
  const std::string prefix = "." + std::string(name) + std::string(kTag);
  for (int attempt = 1;; ++attempt) {
    std::string tempPath = joinPath(dir, prefix + randomLetters(kRandomLetters));
    auto file = platform::createNew(tempPath);
    if (file) return TempFile{std::move(*file), std::move(tempPath)};
    if (!failedWith(file.error(), std::errc::file_exists) || attempt == 100) {
      return fail(fsError("open", path, std::move(file.error())));
    }
  }
}

// Gives the complete temporary file its final name without replacing
// anything that is there.
Status moveIntoPlace(const std::string& tempPath, const std::string& path) {
  if (Status moved = platform::renameNoReplace(tempPath, path); !moved) {
    return fail(fsError("create", path, std::move(moved.error())));
  }
  return {};
}

}  // namespace

std::string SanitizeName(std::string_view name, PathStyle style) {
  const std::string_view trimmed = text::trimSpace(name);
  if (trimmed.empty()) return std::string(kUnnamed);
  const std::string replaced = replaceUnsafeRuns(trimmed);
  const std::string_view core = trimDotsAndUnderscores(replaced);
  if (core.empty()) return std::string(kUnnamed);
  std::string safe = core.front() == '-' ? std::string("_").append(core) : std::string(core);
  // Before the cut, which never reaches back into the device name.
  if (style == PathStyle::windows) {
    const size_t stemEnd = std::min(safe.find('.'), safe.size());
    if (platform::isReservedDeviceName(std::string_view(safe).substr(0, stemEnd))) safe.insert(stemEnd, "_");
  }
  if (safe.size() > kMaxSafeNameBytes) {
    // Every character left is ASCII, so any byte count is a character boundary.
    safe.resize(kMaxSafeNameBytes);
    // The beginning is a letter, digit or "_-", so something always stays.
    safe.resize(safe.find_last_not_of("._") + 1);
  }
  return safe;
}

std::string_view cutAtCharBoundary(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t end = maxBytes;
  // Back over the continuation bytes (10xxxxxx) of a character cut in two;
  // a character has at most three.
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80; ++i) --end;
  return s.substr(0, end);
}

parlora::Result<bool> pathExists(const std::string& path) {
  auto kind = platform::queryPath(path);
  if (kind) return true;
  if (failedWith(kind.error(), std::errc::no_such_file_or_directory)) return false;
  return fail(fsError("stat", path, std::move(kind.error())));
}

Status makeDirAll(const std::string& path) {
  if (const auto kind = platform::queryPath(path)) {
    if (*kind == platform::PathKind::directory) return {};
    return fail(fsError("mkdir", path, platform::systemError(std::errc::not_a_directory)));
  }
  const size_t volume = volumeLength(path);
  size_t end = path.size();
  while (end > volume && isSeparator(path[end - 1])) --end;
  size_t start = end;
  while (start > volume && !isSeparator(path[start - 1])) --start;
  if (start > volume + 1) {
    PARLORA_TRY(makeDirAll(path.substr(0, start - 1)));
  }
  if (Status made = platform::makeDir(path); !made) {
    if (isDir(path, platform::Links::noFollow)) return {};
    // Nothing there when links are followed, yet the name is taken: a link
    // to something that does not exist.
    if (failedWith(made.error(), std::errc::file_exists) && platform::queryPath(path, platform::Links::noFollow)) {
      const auto target = platform::queryPath(path);
      if (!target && failedWith(target.error(), std::errc::no_such_file_or_directory)) {
        return fail("mkdir " + path + ": a symbolic link whose target does not exist");
      }
    }
    return fail(fsError("mkdir", path, std::move(made.error())));
  }
  return {};
}

parlora::Result<std::string> UniqueDir(std::string_view parent, std::string_view name) {
  const std::string safe = SanitizeName(name);
  std::string candidate = joinPath(parent, safe);
  for (long long n = 2;; ++n) {
    PARLORA_TRY_ASSIGN(auto exists, pathExists(candidate));
    if (!exists) {
      // The folder itself is made exclusively: a name taken by someone else
      // since the test above (or a dangling link) moves on to the next number.
      PARLORA_TRY(makeDirAll(dirName(candidate)));
      Status made = platform::makeDir(candidate);
      if (made) return candidate;
      if (!failedWith(made.error(), std::errc::file_exists)) {
        return fail(fsError("mkdir", candidate, std::move(made.error())));
      }
    }
    candidate = joinPath(parent, safe + "_" + std::to_string(n));
  }
}

parlora::Result<std::string> UniqueFilePath(std::string_view dir, std::string_view name, std::string_view ext) {
  PARLORA_TRY(makeDirAll(std::string(dir)));
  const std::string safe = SanitizeName(name);
  std::string candidate = joinPath(dir, safe + std::string(ext));
  for (long long n = 2;; ++n) {
    PARLORA_TRY_ASSIGN(auto exists, pathExists(candidate));
    if (!exists) return candidate;
    candidate = joinPath(dir, safe + "_" + std::to_string(n) + std::string(ext));
  }
}

Status WriteFile(const std::string& path, std::string_view data) {
  const std::string dir = dirName(path);
  PARLORA_TRY(makeDirAll(dir));
  // The temporary file is made and named as the pending one with no
  // interruption between: one that ends the process from then on takes the
  // file too, and one before finds nothing of it.
  std::optional<platform::InterruptsHeld> held(std::in_place);
  PARLORA_TRY_ASSIGN(auto temp, createTemp(dir, path));
  const platform::PendingFile pending(temp.path);
  held.reset();
  Status written = platform::writeAll(temp.file, data);
  if (!written) written = fail(fsError("write", path, std::move(written.error())));
  if (Status closed = temp.file.close(); !closed && written) {
    written = fail(fsError("close", path, std::move(closed.error())));
  }
  if (written) written = moveIntoPlace(temp.path, path);
  if (!written) (void)platform::removeFile(temp.path);
  return written;
}

}  // namespace parlora::dump
