#!/usr/bin/env bash
# Builds the Debian packages parlora and parlora-sandbox into dist/ from a
# Release build in build-package/ (with Debian's hardening flags), then lists
# their files and runs lintian, which must report no error.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build="build-package"
PARLORA_WITH_PACKAGING=1 scripts/install-deps.sh
# Debian's hardening flags, as a package built by the distribution gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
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
