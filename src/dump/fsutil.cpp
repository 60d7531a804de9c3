#include "dump/fsutil.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fd.hpp"
#include "support/pending_file.hpp"
#include "support/text.hpp"

namespace parlora::dump {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

// "op path: reason", the reason as the platform words it.
Error fsError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(err);
  return Error(std::move(text));
}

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

bool isDir(const std::string& path, bool follow) {
  struct stat st {};
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode);
}

// The folder part of a path, "." when it has none.
std::string dirName(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return cleanPath(path.substr(0, slash));
}

// `n` letters and digits that differ from one call to the next.
std::string randomLetters(size_t n) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes(n, '\0');
  if (::getrandom(bytes.data(), n, GRND_NONBLOCK) != static_cast<ssize_t>(n)) {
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
  posix::UniqueFd fd;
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
    posix::UniqueFd fd = posix::openFile(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd) return TempFile{std::move(fd), std::move(tempPath)};
    if (errno != EEXIST || attempt == 100) return fail(fsError("open", path, errno));
  }
}

// Gives the complete temporary file its final name without replacing
// anything that is there.
Status moveIntoPlace(const std::string& tempPath, const std::string& path) {
  if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail(fsError("create", path, errno));
  // A file system without the no-replace rename: a new hard link never
  // replaces either.
  if (::link(tempPath.c_str(), path.c_str()) != 0) return fail(fsError("create", path, errno));
  ::unlink(tempPath.c_str());
  return {};
}

}  // namespace

std::string SanitizeName(std::string_view name) {
  const std::string_view trimmed = text::trimSpace(name);
  if (trimmed.empty()) return std::string(kUnnamed);
  const std::string replaced = replaceUnsafeRuns(trimmed);
  const std::string_view core = trimDotsAndUnderscores(replaced);
  if (core.empty()) return std::string(kUnnamed);
  std::string safe = core.front() == '-' ? std::string("_").append(core) : std::string(core);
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

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

std::string_view baseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

parlora::Result<bool> pathExists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return fail(fsError("stat", path, errno));
}

Status makeDirAll(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(fsError("mkdir", path, ENOTDIR));
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  if (start > 1) {
    PARLORA_TRY(makeDirAll(path.substr(0, start - 1)));
  }
  if (::mkdir(path.c_str(), kDirMode) != 0) {
    const int err = errno;
    if (isDir(path, false)) return {};
    return fail(fsError("mkdir", path, err));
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
      if (::mkdir(candidate.c_str(), kDirMode) == 0) return candidate;
      if (errno != EEXIST) return fail(fsError("mkdir", candidate, errno));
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
  PARLORA_TRY_ASSIGN(auto temp, createTemp(dir, path));
  // A signal that ends the process mid-write takes the temporary file too.
  const posix::PendingFile pending(temp.path);
  Status written;
  if (const int err = posix::writeAll(temp.fd.get(), data); err != 0) written = fail(fsError("write", path, err));
  if (const int err = temp.fd.close(); err != 0 && written) written = fail(fsError("close", path, err));
  if (written) written = moveIntoPlace(temp.path, path);
  if (!written) ::unlink(temp.path.c_str());
  return written;
}

}  // namespace parlora::dump
