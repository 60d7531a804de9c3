#!/usr/bin/env bash
# Finds what differs between operating systems outside the platform layer:
# system headers (<unistd.h>, <windows.h>, <sys/...>, ...) and the macros
# that tell systems apart (_WIN32, __linux__, ...) anywhere in src/ except
# src/platform/. Prints each such line and fails when there is one.
# Usage: tests/lint/platform_layer.sh SOURCE_DIR
set -euo pipefail
cd "$1"

headers='unistd|fcntl|signal|csignal|poll|termios|dirent|pwd|grp|spawn|dlfcn|pthread|sched|netdb'
headers+='|io|direct|process|conio|windows|winsock2?|ws2tcpip|tlhelp32|shellapi|bcrypt|shlobj|winternl'
include_pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/|arpa/|netinet/|linux/|mach/|(${headers})\\.h>)"
macro_pattern='\b(_WIN32|_WIN64|__WIN32__|WIN32|__linux__|__linux|__unix__|__unix|__APPLE__|__MACH__|__MINGW32__|__MINGW64__|__CYGWIN__|_MSC_VER|__FreeBSD__|_POSIX_VERSION)\b'

found=$(find src -path src/platform -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 |
  sort -z | xargs -0 grep -nE -e "$include_pattern" -e "$macro_pattern" || true)
if [[ -n $found ]]; then
  echo "system-specific code outside src/platform/ (move it behind a src/platform/ interface):"
  echo "$found"
  exit 1
fi
echo "platform layer: nothing system-specific outside src/platform/"
