#!/usr/bin/env bash
# Builds parlora for another platform on this Debian machine, installing what
# is missing first, and prints the path of the built program on its last line.
#   scripts/cross-build.sh arm64 [CMAKE ARGS...]     Linux on arm64, in build-arm64/ (tests included;
#                                                    scripts/test.sh --arm64 runs them under qemu)
#   scripts/cross-build.sh windows [CMAKE ARGS...]   64-bit Windows, in build-windows/, with the static
#                                                    libraries scripts/windows-deps.sh builds and caches
# Further arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
shift || true
case $target in
  arm64)
    scripts/install-deps.sh arm64
    build="build-arm64"
    settings=(--toolchain cmake/toolchain-aarch64-linux-gnu.cmake)
    program=src/parlora
    ;;
  windows)
    scripts/install-deps.sh windows
    deps=$(scripts/windows-deps.sh | tail -n 1)
    build="build-windows"
    settings=(--toolchain cmake/toolchain-mingw-w64-x86_64.cmake "-DPARLORA_MINGW_DEPS=$deps")
    program=src/parlora.exe
    ;;
  *)
    echo "usage: scripts/cross-build.sh arm64|windows [CMAKE ARGS...]" >&2
    exit 2
    ;;
esac

# The compiler cache, as the other scripts use it, when it is installed.
if command -v ccache >/dev/null 2>&1; then settings+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# The same build type as scripts/test.sh: its tests run from this tree.
nice cmake -S . -B "$build" -G Ninja "${settings[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" "$@" >/dev/null
nice cmake --build "$build"
echo "$PWD/$build/$program"
