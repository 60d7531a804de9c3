// Paths as texts, in the style of one system: the separator the export
// joins with, the drive and share prefixes that stay in front, the names
// Windows keeps for devices. The rules are written once, for both styles,
// so that each is tested on every system; nativePathStyle() says which one
// the program runs with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parlora::platform {

enum class PathStyle {
  posix,    // "/" only; any name but "." and ".."
  windows,  // "\" (and "/" read as one), drive and share prefixes, reserved device names
};

// The style of the system the program runs on.
PathStyle nativePathStyle();

// The separator paths are written with: '/' or '\'.
char separator(PathStyle style = nativePathStyle());
// Whether `c` separates elements: '/' in both styles, '\' too in the Windows style.
bool isSeparator(char c, PathStyle style = nativePathStyle());

// The length of a leading drive ("C:") or share ("\\host\share") prefix in
// the Windows style; 0 when there is none, and always in the POSIX style.
size_t volumeLength(std::string_view path, PathStyle style = nativePathStyle());

// Whether `stem` (a name without its extension) is one of the device names
// Windows keeps in every folder: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9,
// in any letter case.
bool isReservedDeviceName(std::string_view stem);

// Lexical clean-up of a path: repeated separators become one, "." elements
// go, ".." removes the element before it (and is dropped right after the
// root), an empty result becomes ".". In the Windows style the result is
// written with '\', and a drive or share prefix stays in front.
std::string cleanPath(std::string_view path, PathStyle style = nativePathStyle());
// Joins two paths with the separator and cleans the result; an empty part
// is skipped. "C:" and a name give "C:name" (the current folder of drive C).
std::string joinPath(std::string_view a, std::string_view b, PathStyle style = nativePathStyle());
// The last element of a path (after the last separator).
std::string_view baseName(std::string_view path, PathStyle style = nativePathStyle());
// The folder part of a path, cleaned; "." when it has none.
std::string dirName(std::string_view path, PathStyle style = nativePathStyle());

}  // namespace parlora::platform
