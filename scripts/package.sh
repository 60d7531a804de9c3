#!/usr/bin/env bash
# Builds the Debian packages parlora and parlora-sandbox into dist/, for this
# machine's architecture from a Release build in build-package/ and for arm64
# from a cross build in build-package-arm64/ (both with Debian's hardening
# flags), then lists their files and runs lintian, which must report no error.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

PARLORA_WITH_PACKAGING=1 scripts/install-deps.sh arm64
# Debian's hardening flags, as a package built by the distribution gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

# package BUILD_DIR DEBIAN_ARCH [CMAKE ARGS...]
package() {
  local build=$1 arch=$2
  shift 2
  local cxxflags ldflags
  cxxflags="$(DEB_HOST_ARCH=$arch dpkg-buildflags --get CPPFLAGS) $(DEB_HOST_ARCH=$arch dpkg-buildflags --get CXXFLAGS)"
  ldflags=$(DEB_HOST_ARCH=$arch dpkg-buildflags --get LDFLAGS)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "$@" >/dev/null
  cmake --build "$build"
  rm -rf "$build/cpack"
  cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
  mkdir -p dist
  for deb in "$build"/cpack/*.deb; do
    cp "$deb" dist/
    echo "dist/${deb##*/}"
    dpkg-deb -c "$deb" | awk '{print "  " $6}'
  done
  if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$build"/cpack/*.deb
  fi
}

package build-package "$(dpkg --print-architecture)"
package build-package-arm64 arm64 --toolchain cmake/toolchain-aarch64-linux-gnu.cmake
