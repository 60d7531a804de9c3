#!/usr/bin/env bash
# Builds what Debian packages for Linux but not for MinGW-w64 (libcurl with
# Schannel, utf8proc, GoogleTest/GoogleMock, cpp-httplib's single header) from
# Debian's own source packages, as static libraries for x86_64-w64-mingw32,
# into a cache outside any clone, and prints that folder on its last line.
# libcurl's source gets our fixes in scripts/patches/curl-*.patch on top of
# Debian's.
#   scripts/windows-deps.sh
# The cache (in the folder scripts/cache-dir.sh names) is reused while the
# pinned versions, this script, the curl patches, the toolchain file and the
# compiler are the same; then no network is needed. Sources come only through
# apt-get source (scripts/debian-source.sh: a private sources list and lists folder; the
# machine's apt configuration is read, never changed).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# Pinned upstream versions. The Debian revision is the newest one the
# machine's release offers for that upstream version (security fixes come
# in), and it is recorded in the cache's manifest.
curl_version=7.88.1
utf8proc_version=2.8.0
httplib_version=0.11.4
# GoogleTest's source comes with Debian's googletest package, in /usr/src.
gtest_version=1.12.1

toolchain=$repo/cmake/toolchain-mingw-w64-x86_64.cmake
# Our own changes to the curl source, applied in name order after Debian's.
curl_patches=("$repo"/scripts/patches/curl-*.patch)
cxx=x86_64-w64-mingw32-g++-posix
cache=$(scripts/cache-dir.sh)

say() { echo "windows-deps: $*" >&2; }
die() { say "$*"; exit 1; }

scripts/install-deps.sh windows

recipe=$( { cat "$0" "$toolchain" "${curl_patches[@]}"; "$cxx" --version | head -n 1; } | sha256sum | cut -c1-12)
prefix=$cache/mingw-x86_64/curl-$curl_version-utf8proc-$utf8proc_version-gtest-$gtest_version-$recipe
cached() {
  [[ -f $prefix/manifest ]] || return 1
  say "cached in $prefix"
  echo "$prefix"
}
cached && exit 0
# One build at a time in this cache, as builds share the work folder: a
# second caller waits, then may find its libraries made.
mkdir -p "$cache/mingw-x86_64"
exec 9>"$cache/mingw-x86_64/lock"
flock -n 9 || { say "waiting for another build in $cache/mingw-x86_64"; flock 9; }
cached && exit 0

started=$SECONDS
work=$cache/mingw-x86_64/work
# A folder without its manifest is what an interrupted build left.
rm -rf "$work" "$prefix"
mkdir -p "$work/src"

# --- Debian sources ---------------------------------------------------------
scripts/debian-source.sh "$work/src" "curl=$curl_version" "utf8proc=$utf8proc_version" \
  "cpp-httplib=$httplib_version" >"$work/versions"
declare -A debian
while read -r name version; do debian[$name]=$version; done <"$work/versions"

gtest_installed=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)
[[ ${gtest_installed%-*} == "$gtest_version" && -f /usr/src/googletest/CMakeLists.txt ]] ||
  die "googletest $gtest_version is not in /usr/src/googletest (installed: ${gtest_installed:-none})"

# Each upstream tree must say the version it was pinned at.
grep -q "#define LIBCURL_VERSION \"$curl_version\"" "$work/src/curl-$curl_version/include/curl/curlver.h" ||
  die "curl source is not $curl_version"
grep -q "VERSION $utf8proc_version" "$work/src/utf8proc-$utf8proc_version/CMakeLists.txt" ||
  die "utf8proc source is not $utf8proc_version"
for patch in "${curl_patches[@]}"; do
  say "applying ${patch#"$repo"/}"
  patch -d "$work/src/curl-$curl_version" -p1 --forward --batch <"$patch" >>"$work/patches.log" 2>&1 ||
    { cat "$work/patches.log" >&2; die "${patch#"$repo"/} does not apply to curl ${debian[curl]}"; }
done
httplib_h=$(echo "$work"/src/cpp-httplib-"$httplib_version"*/httplib.h)
grep -q "#define CPPHTTPLIB_VERSION \"$httplib_version\"" "$httplib_h" || die "cpp-httplib source is not $httplib_version"
grep -q "GOOGLETEST_VERSION $gtest_version" /usr/src/googletest/CMakeLists.txt || die "/usr/src/googletest is not $gtest_version"

# --- builds -----------------------------------------------------------------
build() {  # NAME SOURCE [CMAKE ARGS...]
  local name=$1 src=$2
  shift 2
  say "building $name"
  if ! { nice cmake -S "$src" -B "$work/build-$name" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
            "-DCMAKE_INSTALL_PREFIX=$prefix" -DBUILD_SHARED_LIBS=OFF "$@" &&
          nice cmake --build "$work/build-$name" && cmake --install "$work/build-$name"; } >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    die "$name failed (log: $work/$name.log)"
  fi
}

# libcurl: HTTP and HTTPS only, TLS by Schannel with Windows' trust store,
# gzip through zlib, none of the features the tool does not use.
build curl "$work/src/curl-$curl_version" \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
  -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none \
  -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=ON -DENABLE_IPV6=ON -DENABLE_UNIX_SOCKETS=OFF \
  -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_HSTS=ON \
  -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_PROGRESS_METER=ON \
  -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_LIBCURL_OPTION=ON

build utf8proc "$work/src/utf8proc-$utf8proc_version" -DUTF8PROC_ENABLE_TESTING=OFF
# The static library's users must see UTF8PROC_STATIC, or the header
# declares every function as imported from a DLL.
sed -i 's/-DUTF8PROC_EXPORTS/-DUTF8PROC_STATIC/' "$prefix/lib/pkgconfig/libutf8proc.pc"

build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF

install -D -m 644 "$httplib_h" "$prefix/include/httplib.h"

{
  echo "curl ${debian[curl]} (Schannel, HTTP only, static; patched: ${curl_patches[*]##*/})"
  echo "utf8proc ${debian[utf8proc]} (static)"
  echo "googletest ${gtest_installed} (/usr/src/googletest, static)"
  echo "cpp-httplib ${debian[cpp-httplib]} (httplib.h)"
  echo "compiler $("$cxx" --version | head -n 1)"
  echo "built in $((SECONDS - started)) s on $(date -u +%Y-%m-%dT%H:%MZ)"
} >"$prefix/manifest.new"
# The manifest marks a finished build: it comes last.
mv "$prefix/manifest.new" "$prefix/manifest"
rm -rf "$work"
say "built in $((SECONDS - started)) s: $prefix"
echo "$prefix"
