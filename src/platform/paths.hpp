// How this system writes paths: the separator the export joins with, and the
// names its file systems cannot store.
#pragma once

namespace parlora::platform {

enum class PathStyle {
  posix,    // "/" only; any name but "." and ".."
  windows,  // "\" (and "/" read as one), drive and share prefixes, reserved device names
};

// The style of the system the program runs on.
PathStyle nativePathStyle();

}  // namespace parlora::platform
