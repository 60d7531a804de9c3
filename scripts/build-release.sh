#!/usr/bin/env bash
# Installs what is missing, then configures and builds the one Release tree,
# build-release/, that the demo runs from, the packages are made of and
# `cmake --install` installs from: Debian's hardening flags (as a package
# built by the distribution gets them), no tests, ccache when it is installed.
#   scripts/build-release.sh                          everything: the tool, its man pages and
#                                                     completions, the sandbox
#   scripts/build-release.sh parlora parlora-sandbox  these targets only
#   scripts/build-release.sh -DPARLORA_DEFAULT_BASE_URL=https://api.example.com
#                                                     arguments that begin with -D go to cmake
#                                                     (and stay in the tree's cache)
set -euo pipefail
cd "$(dirname "$0")/.."

build="build-release"
scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Debian's hardening flags without -g: the packages are stripped anyway, and
# debug information would double the compile time.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
settings=() targets=()
for arg in "$@"; do
  if [[ $arg == -D* ]]; then settings+=("$arg"); else targets+=(--target "$arg"); fi
done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF "${launcher[@]}" \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "${settings[@]}" >/dev/null
cmake --build "$build" "${targets[@]}"
