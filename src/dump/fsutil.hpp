// Naming and writing of export files: safe single path components, numbered
// names that are not yet taken, whole-file writes. Paths are joined by
// platform/paths.hpp (joinPath, baseName), in the system's own style.
// Folders are created with mode 0755 and files with mode 0644 (less the
// process umask, as usual on Unix).
#pragma once

#include <string>
#include <string_view>

#include "platform/paths.hpp"
#include "support/error.hpp"

namespace parlora::dump {

// The name used wherever a name comes out empty.
inline constexpr std::string_view kUnnamed = "unnamed";

// The longest file or folder name the file systems take, in bytes.
inline constexpr size_t kMaxNameBytes = 255;
// The longest name SanitizeName gives: room is left for the longest suffix
// the export puts after a safe name, "_" with a counter of up to 19 digits
// and then "_code.js" (28 bytes).
inline constexpr size_t kMaxSafeNameBytes = kMaxNameBytes - 28;

// Turns any service-side name into one safe path component: trimmed, every
// run of characters other than ASCII letters, digits, '.', '_' and '-'
// replaced by one '_', leading/trailing '.' and '_' removed, "unnamed" when
// nothing is left, '_' put before a leading '-', and cut to at most
// kMaxSafeNameBytes (trailing '.' and '_' removed again). Never ".", ".."
// or empty; the same name always gives the same result.
//
// In the Windows style, a result that Windows could not store as a file or
// folder name, a reserved device name (CON, PRN, AUX, NUL, COM0-COM9,
// LPT0-LPT9, in any case) alone or before a '.', gets a '_' after the device
// name: "CON" gives "CON_", "nul.txt" gives "nul_.txt". The other names
// Windows refuses (trailing dots and blanks, <>:"/\|?*) cannot come out of
// the rules above.
std::string SanitizeName(std::string_view name, platform::PathStyle style = platform::nativePathStyle());

// The longest beginning of `s` of at most `maxBytes` bytes that does not
// split a UTF-8 encoded character.
std::string_view cutAtCharBoundary(std::string_view s, size_t maxBytes);

// True when a status query (following symbolic links) finds something at
// `path`; false when it does not exist; an error for any other failure.
parlora::Result<bool> pathExists(const std::string& path);

// Creates `path` and every missing parent folder with mode 0755; an existing
// folder is fine, an existing non-folder is an error.
Status makeDirAll(const std::string& path);

// Creates a new folder under `parent` named SanitizeName(name), or name_2,
// name_3, ... when that is taken, with any missing parents; returns its path.
// The folder is always new: an existing one is never reused.
parlora::Result<std::string> UniqueDir(std::string_view parent, std::string_view name);

// Creates `dir` if needed and returns the first free path among
// dir/NAME.ext, dir/NAME_2.ext, ... (NAME = SanitizeName(name)). The file
// itself is not created. `ext` includes its leading '.'.
parlora::Result<std::string> UniqueFilePath(std::string_view dir, std::string_view name, std::string_view ext);

// Writes `data` to a new file `path` (mode 0644), creating the containing
// folders first. The bytes go to a hidden temporary file beside it
// (".NAME.tmpXXXXXX") that is moved into place only once complete, so the
// final name never holds a cut-short file; the move never replaces an
// existing file ("File exists" then). On any failure the temporary file is
// removed, and so it is when a signal ends the process at any moment after
// it was made (platform::removePendingFile: it is made and named the
// pending file under one platform::InterruptsHeld); only SIGKILL and the
// like leave one behind.
Status WriteFile(const std::string& path, std::string_view data);

}  // namespace parlora::dump
