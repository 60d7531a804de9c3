#!/usr/bin/env bash
# Builds the Debian packages parlora and parlora-sandbox into dist/: for this
# machine's architecture from the Release tree build-release/ that the demo
# uses too (scripts/build-release.sh), and for arm64 from a cross build in
# build-package-arm64/, both with Debian's hardening flags; then lists their
# files and runs lintian, which must report no error; and the Windows download
# dist/parlora-VERSION-windows-x86_64.zip (parlora.exe, stripped, with LICENSE,
# a README for Windows and the PowerShell completion script) from a Release
# cross build in build-package-windows/, listed.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

PARLORA_WITH_PACKAGING=1 scripts/install-deps.sh arm64

# pack BUILD_DIR: the packages of a built tree into dist/, listed and checked.
pack() {
  local build=$1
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

scripts/build-release.sh
pack build-release

# arm64: the same flags as build-release.sh, as Debian gives them for arm64.
build="build-package-arm64"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g DEB_HOST_ARCH=arm64
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja --toolchain cmake/toolchain-aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF "${launcher[@]}" \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build"
pack "$build"

# Windows: a zip of one folder, from a Release cross build of the program
# alone (the test build is scripts/cross-build.sh windows, in build-windows/).
scripts/install-deps.sh windows
deps=$(scripts/windows-deps.sh | tail -n 1)
build="build-package-windows"
cmake -S . -B "$build" -G Ninja --toolchain cmake/toolchain-mingw-w64-x86_64.cmake "-DPARLORA_MINGW_DEPS=$deps" \
  -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target parlora
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="parlora-$version-windows-x86_64"
stage="$build/zip/$name"
rm -rf "$build/zip"
mkdir -p "$stage" dist
x86_64-w64-mingw32-strip -o "$stage/parlora.exe" "$build/src/parlora.exe"
cp LICENSE "$stage/LICENSE.txt"
cp packaging/windows/README.txt "$stage/README.txt"
cp "$build/src/docs/completions/parlora.ps1" "$stage/parlora.ps1"
rm -f "dist/$name.zip"
(cd "$build/zip" && cmake -E tar cf "../../dist/$name.zip" --format=zip "$name")
echo "dist/$name.zip"
unzip -l "dist/$name.zip" | awk 'NR > 3 && $4 != "" {print "  " $4}'
