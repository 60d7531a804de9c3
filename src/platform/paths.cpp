/*
 * Rewrites paths purely as text, without asking the file system, so a symbolic link before ".." is
 * not followed. volumeLength finds the prefix that must stay whole; cleanPath sets it aside and
 * rebuilds the rest from its elements. joinPath and dirName pass what they glue or cut through
 * cleanPath, while baseName returns a view into the caller's text, which must outlive it.
 */
#include "platform/paths.hpp"

#include <vector>

namespace parlora::platform {
namespace {

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

size_t lastSeparator(std::string_view path, PathStyle style) {
  return style == PathStyle::windows ? path.find_last_of("/\\") : path.rfind('/');
}

}  // namespace

char separator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

bool isSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

size_t volumeLength(std::string_view path, PathStyle style) {
  if (style != PathStyle::windows) return 0;
  if (path.size() >= 2 && path[1] == ':' && isASCIILetter(path[0])) return 2;
  // The shortest share prefix has five characters, as in "\\h\s"; a third separator in a row rules
  // one out.
  if (path.size() < 5 || !isSeparator(path[0], style) || !isSeparator(path[1], style) || isSeparator(path[2], style)) {
    return 0;
  }
  size_t i = 3;
  while (i < path.size() && !isSeparator(path[i], style)) ++i;  // host
  // A host without a share name is no prefix: "\\host\" gives 0, while "\\host\share\x" gives 12.
  if (i + 1 >= path.size() || isSeparator(path[i + 1], style)) return 0;
  ++i;
  while (i < path.size() && !isSeparator(path[i], style)) ++i;  // share
  return i;
}

bool isReservedDeviceName(std::string_view stem) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  std::string name;
  for (const char c : stem) name += upper(c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '0' && name[3] <= '9';
}

std::string cleanPath(std::string_view path, PathStyle style) {
  if (path.empty()) return ".";
  const char sep = separator(style);
  std::string out(path.substr(0, volumeLength(path, style)));
  for (char& c : out) {
    if (isSeparator(c, style)) c = sep;
  }
  path.remove_prefix(out.size());
  const bool rooted = !path.empty() && isSeparator(path.front(), style);
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // `next` stops at the end at the latest, so `pos` finally becomes size + 1 and ends the loop; a
  // trailing separator yields one empty part, skipped below.
  while (pos <= path.size()) {
    size_t next = pos;
    while (next < path.size() && !isSeparator(path[next], style)) ++next;
    const std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a real name can be cancelled: "a/../../b" becomes "../b", while "/../b" becomes "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  if (rooted) out += sep;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  // Without a root, "a/.." gives "." and "C:" gives "C:.", the current folder of that drive.
  if (parts.empty() && !rooted) out += '.';
  return out;
}

std::string joinPath(std::string_view a, std::string_view b, PathStyle style) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b, style);
  if (b.empty()) return cleanPath(a, style);
  std::string joined(a);
  // "C:" alone is the current folder of drive C, not its root.
  if (volumeLength(a, style) != 2 || a.size() != 2) joined += separator(style);
  joined += b;
  return cleanPath(joined, style);
}

std::string_view baseName(std::string_view path, PathStyle style) {
  const size_t slash = lastSeparator(path, style);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string dirName(std::string_view path, PathStyle style) {
  const size_t volume = volumeLength(path, style);
  const size_t slash = lastSeparator(path, style);
  if (slash == std::string_view::npos || slash < volume) return volume > 0 ? cleanPath(path.substr(0, volume), style) : ".";
  // The separator right after the prefix is the root and must stay: "/a" gives "/", "C:\a" gives
  // "C:\".
  if (slash == volume) return cleanPath(path.substr(0, slash + 1), style);
  return cleanPath(path.substr(0, slash), style);
}

}  // namespace parlora::platform
