#!/usr/bin/env bash
# Builds downloads into dist/, lists their files, and notes for each one the
# components it bundles (build-package/components/FILE.tsv, the input of the
# bill of materials that scripts/release.sh writes).
#   scripts/package.sh [WORD...]
#     deb            the Debian packages parlora and parlora-sandbox for this machine's
#                    architecture, from the Release tree build-release/ (scripts/build-release.sh);
#                    lintian must report no error. The default when no word is given.
#     arm64          the same for arm64, from a cross build in build-package-arm64/
#     windows        dist/parlora-VERSION-windows-x86_64.zip: parlora.exe, stripped, with a README
#                    for Windows, the PowerShell completion script and the licence texts
#     linux-x86_64   dist/parlora-VERSION-linux-x86_64.tar.gz: the self-contained binary
#     linux-arm64    (scripts/build-static.sh), its man pages, completions, licence texts and a README
#     linux          both tarballs
#     all            everything above
# Archives are reproducible: members sorted, owned by 0:0, dated at the
# commit (SOURCE_DATE_EPOCH, taken from git when unset), modes fixed,
# gzip without name or time, zip without extra fields.
set -euo pipefail
cd "$(dirname "$0")/.."

want=()
for word in "${@:-deb}"; do
  case $word in
    deb | arm64 | windows | linux-x86_64 | linux-arm64) want+=("$word") ;;
    linux) want+=(linux-x86_64 linux-arm64) ;;
    all) want+=(deb arm64 windows linux-x86_64 linux-arm64) ;;
    *) echo "package.sh: unknown word '$word' (deb, arm64, windows, linux-x86_64, linux-arm64, linux, all)" >&2
       exit 2 ;;
  esac
done
wants() { [[ " ${want[*]} " == *" $1 "* ]]; }

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "package.sh: not in a git clone: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC
version=$(sed -n 's/^project(parlora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
components="build-package/components"
mkdir -p dist "$components"

words=(packaging)
if wants arm64 || wants linux-arm64; then words+=(arm64); fi
if wants windows; then words+=(windows); fi
if wants linux-x86_64 || wants linux-arm64; then words+=(static); fi
scripts/install-deps.sh "${words[@]}"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# ---- What an artifact bundles ------------------------------------------------
# The upstream version in a Debian version: no epoch, revision or repack mark.
upstream() { sed -E 's/^[0-9]+://; s/-[^-]*$//; s/[.+~](dfsg|ds)[0-9]*$//' <<<"$1"; }
# bundles LIST NAME VERSION LICENCE SOURCE SOURCE_VERSION [LICENCE_TEXT LICENCES_DIR]: one line
# of LIST, and the licence text copied into the artifact's folder of them.
bundles() {
  printf '%s\t%s\t%s\t%s\t%s\n' "$2" "$(upstream "$3")" "$4" "$5" "$6" >>"$1"
  if (($# == 8)); then cp "$7" "$8/$(tr 'A-Z ' 'a-z-' <<<"$2").txt"; fi
}
# bundles_package LIST NAME LICENCE PACKAGE[:ARCH] [LICENCES_DIR]: the same for what an
# installed Debian package holds, with its Debian copyright file.
bundles_package() {
  local list=$1 name=$2 licence=$3 package=$4 fields
  fields=$(dpkg-query -W -f='${Version} ${source:Package} ${source:Version}' "$package") ||
    { echo "package.sh: $package is not installed" >&2; exit 1; }
  read -r -a fields <<<"$fields"
  bundles "$list" "$name" "${fields[0]}" "$licence" "${fields[1]}" "${fields[2]}" \
    ${5:+"/usr/share/doc/${package%%:*}/copyright" "$5"}
}
# The project itself, first in every list.
start_list() {
  printf 'parlora\t%s\tMIT\t-\t-\n' "$version" >"$components/$1.tsv"
}
gcc_runtime="GPL-3.0-or-later WITH GCC-exception-3.1"

# normalise DIR: modes that do not depend on the umask, and the commit's time.
normalise() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod 644 {} +
  find "$1" -type f -name 'parlora*' ! -name '*.*' -exec chmod 755 {} +
  [[ ! -f $1/parlora.exe ]] || chmod 755 "$1/parlora.exe"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# ---- Debian packages -----------------------------------------------------------
# pack BUILD_DIR ARCH: the packages of a built tree into dist/, listed and checked.
pack() {
  local build=$1 arch=$2 runtime
  rm -rf "$build/cpack"
  cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
  # parlora links the C++ runtime in; everything else it takes from Debian.
  case $arch in
    arm64) runtime=libstdc++-12-dev-arm64-cross ;;
    *) runtime=libstdc++-12-dev:$arch ;;
  esac
  for deb in "$build"/cpack/*.deb; do
    cp "$deb" dist/
    name=${deb##*/}
    echo "dist/$name"
    dpkg-deb -c "$deb" | awk '{print "  " $6}'
    if [[ $name == parlora_* ]]; then
      start_list "$name"
      bundles_package "$components/$name.tsv" "GCC runtime" "$gcc_runtime" "$runtime"
    else
      printf 'parlora-sandbox\t%s\tMIT\t-\t-\n' "$version" >"$components/$name.tsv"
    fi
  done
  if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$build"/cpack/*.deb
  fi
}

if wants deb; then
  scripts/build-release.sh
  pack build-release "$(dpkg --print-architecture)"
fi

if wants arm64; then
  # The same flags as build-release.sh, as Debian gives them for arm64.
  build="build-package-arm64"
  cxxflags=$(export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g DEB_HOST_ARCH=arm64
             echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")
  ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=arm64 dpkg-buildflags --get LDFLAGS)
  cmake -S . -B "$build" -G Ninja --toolchain cmake/toolchain-aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF "${launcher[@]}" \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
  cmake --build "$build"
  pack "$build" arm64
fi

# ---- The self-contained Linux downloads ----------------------------------------
# tarball ARCH MACHINE: dist/parlora-VERSION-linux-MACHINE.tar.gz, one folder.
tarball() {
  local arch=$1 machine=$2 binary build name stage list strip
  binary=$(scripts/build-static.sh "$arch" | tail -n 1)
  build=${binary%/src/parlora}
  name="parlora-$version-linux-$machine"
  stage="build-package/$name"
  list="$components/$name.tar.gz.tsv"
  # The strip of the binary's own toolchain (the cross one for arm64).
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
  rm -rf "$stage"
  mkdir -p "$stage/man/man1" "$stage/completions" "$stage/licenses"
  "${strip:-strip}" -o "$stage/parlora" "$binary"
  cp "$build"/src/docs/man1/*.1 "$stage/man/man1/"
  cp "$build/src/docs/completions/parlora" "$stage/completions/parlora.bash"
  cp "$build/src/docs/completions/_parlora" "$build/src/docs/completions/parlora.fish" "$stage/completions/"
  cp LICENSE "$stage/LICENSE"
  sed "s/@VERSION@/$version/g; s/@MACHINE@/$machine/g" packaging/linux/README >"$stage/README"

  start_list "$name.tar.gz"
  local curl
  curl=$(sed -n 's/^curl //p' "$(sed -n 's/^PARLORA_STATIC_DEPS:PATH=//p' "$build/CMakeCache.txt")/manifest")
  bundles "$list" curl "$curl" curl curl "$curl" /usr/share/doc/libcurl4-openssl-dev/copyright "$stage/licenses"
  bundles_package "$list" OpenSSL Apache-2.0 "libssl-dev:$arch" "$stage/licenses"
  bundles_package "$list" nghttp2 MIT "libnghttp2-dev:$arch" "$stage/licenses"
  bundles_package "$list" c-ares MIT "libc-ares-dev:$arch" "$stage/licenses"
  bundles_package "$list" zlib Zlib "zlib1g-dev:$arch" "$stage/licenses"
  bundles_package "$list" utf8proc "MIT AND Unicode-DFS-2016" "libutf8proc-dev:$arch" "$stage/licenses"
  bundles_package "$list" "GNU C Library" LGPL-2.1-or-later "libc6-dev:$arch" "$stage/licenses"
  if [[ $arch == "$(dpkg --print-architecture)" ]]; then
    bundles_package "$list" "GCC runtime" "$gcc_runtime" "libstdc++-12-dev:$arch" "$stage/licenses"
  else
    bundles_package "$list" "GCC runtime" "$gcc_runtime" "libstdc++-12-dev-$arch-cross" "$stage/licenses"
  fi

  normalise "$stage"
  rm -f "dist/$name.tar.gz"
  (cd build-package && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --format=gnu -cf - "$name") | gzip -9n >"dist/$name.tar.gz"
  echo "dist/$name.tar.gz"
  tar -tzf "dist/$name.tar.gz" | sed 's/^/  /'
}
if wants linux-x86_64; then tarball amd64 x86_64; fi
if wants linux-arm64; then tarball arm64 arm64; fi

# ---- Windows ---------------------------------------------------------------------
# A zip of one folder, from a Release cross build of the program alone (the
# test build is scripts/cross-build.sh windows, in build-windows/).
if wants windows; then
  deps=$(scripts/windows-deps.sh | tail -n 1)
  build="build-package-windows"
  cmake -S . -B "$build" -G Ninja --toolchain cmake/toolchain-mingw-w64-x86_64.cmake "-DPARLORA_MINGW_DEPS=$deps" \
    -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$PWD/=" \
    "${launcher[@]}" >/dev/null
  cmake --build "$build" --target parlora
  name="parlora-$version-windows-x86_64"
  stage="build-package/$name"
  list="$components/$name.zip.tsv"
  rm -rf "$stage"
  mkdir -p "$stage/licenses"
  x86_64-w64-mingw32-strip -o "$stage/parlora.exe" "$build/src/parlora.exe"
  cp LICENSE "$stage/LICENSE.txt"
  sed "s/@VERSION@/$version/g" packaging/windows/README.txt >"$stage/README.txt"
  cp "$build/src/docs/completions/parlora.ps1" "$stage/parlora.ps1"
  start_list "$name.zip"
  # libcurl and utf8proc as scripts/windows-deps.sh built them.
  built() { sed -n "s/^$1 \([^ ]*\).*/\1/p" "$deps/manifest"; }
  bundles "$list" curl "$(built curl)" curl curl "$(built curl)" /usr/share/doc/libcurl4-openssl-dev/copyright \
    "$stage/licenses"
  bundles "$list" utf8proc "$(built utf8proc)" "MIT AND Unicode-DFS-2016" utf8proc "$(built utf8proc)" \
    /usr/share/doc/libutf8proc-dev/copyright "$stage/licenses"
  bundles_package "$list" zlib Zlib libz-mingw-w64-dev "$stage/licenses"
  bundles_package "$list" "MinGW-w64 runtime" "ZPL-2.1 AND MIT AND BSD-3-Clause" mingw-w64-x86-64-dev \
    "$stage/licenses"
  bundles_package "$list" "GCC runtime" "$gcc_runtime" g++-mingw-w64-x86-64-posix "$stage/licenses"
  normalise "$stage"
  rm -f "dist/$name.zip"
  # Info-ZIP without extra fields (-X) or folder entries (-D), members in
  # order; its times are local times, here UTC.
  (cd build-package && find "$name" -type f | sort | zip -X -D -q -9 "../dist/$name.zip" -@)
  echo "dist/$name.zip"
  unzip -Z1 "dist/$name.zip" | sed 's/^/  /'
fi
