#!/usr/bin/env bash
# Builds the one library of the self-contained Linux binary that Debian does
# not ship in the form it needs: libcurl, static and minimal, from Debian's
# curl source package, for amd64 or arm64, into a cache outside any clone,
# and prints that folder on its last line.
#   scripts/static-deps.sh amd64|arm64
# Debian's libcurl.a is built with every feature (LDAP, SSH, RTMP, IDN, PSL,
# GSS-API, brotli, zstd...), which a static link would drag in whole. This
# one has what the tool uses: HTTP/1.1 and HTTP/2 (nghttp2) over TLS
# (OpenSSL), gzip/deflate (zlib), HTTP and HTTPS proxies, IPv6, and names
# resolved by c-ares from /etc/hosts and /etc/resolv.conf. OpenSSL, nghttp2,
# c-ares and zlib are Debian's own static archives, linked with the program
# (cmake -DPARLORA_STATIC_DEPS=FOLDER). The cache (scripts/cache-dir.sh) is
# reused while the pinned version, this script, the toolchain and the
# compiler are the same.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

curl_version=7.88.1

arch=${1:-}
case $arch in
  amd64) triplet=x86_64-linux-gnu toolchain=() ;;
  arm64) triplet=aarch64-linux-gnu toolchain=(--toolchain "$repo/cmake/toolchain-aarch64-linux-gnu.cmake") ;;
  *) echo "usage: scripts/static-deps.sh amd64|arm64" >&2; exit 2 ;;
esac
cc=$triplet-gcc
cache=$(scripts/cache-dir.sh)

say() { echo "static-deps: $*" >&2; }
die() { say "$*"; exit 1; }

if [[ $arch == "$(dpkg --print-architecture)" ]]; then scripts/install-deps.sh static; else scripts/install-deps.sh static arm64; fi

recipe=$( { cat "$0" "${toolchain[@]:1}"; "$cc" --version | head -n 1; } | sha256sum | cut -c1-12)
prefix=$cache/static-$arch/curl-$curl_version-$recipe
if [[ -f $prefix/manifest ]]; then
  say "cached in $prefix"
  echo "$prefix"
  exit 0
fi

started=$SECONDS
work=$cache/static-$arch/work
# A folder without its manifest is what an interrupted build left.
rm -rf "$work" "$prefix"
mkdir -p "$work/src"
scripts/debian-source.sh "$work/src" "curl=$curl_version" >"$work/versions"
read -r _ curl_debian <"$work/versions"
src=$work/src/curl-$curl_version
grep -q "#define LIBCURL_VERSION \"$curl_version\"" "$src/include/curl/curlver.h" || die "curl source is not $curl_version"

# Debian's hardening flags for the target, without debug information; build
# paths mapped away, so the library is the same wherever the cache lies.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_HOST_ARCH=$arch
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS) -ffile-prefix-map=$work=."
libs=/usr/lib/$triplet

say "building curl $curl_debian for $arch"
if ! { nice cmake -S "$src" -B "$work/build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
          "-DCMAKE_C_FLAGS=$cflags" -DCMAKE_POSITION_INDEPENDENT_CODE=ON "-DCMAKE_INSTALL_PREFIX=$prefix" \
          -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
          -DHTTP_ONLY=ON -DENABLE_IPV6=ON -DENABLE_UNIX_SOCKETS=OFF -DENABLE_WEBSOCKETS=OFF \
          -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
          -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
          -DUSE_NGHTTP2=ON "-DNGHTTP2_LIBRARY=$libs/libnghttp2.a" \
          -DENABLE_ARES=ON "-DCARES_LIBRARY=$libs/libcares.a" \
          -DCURL_ZLIB=ON "-DZLIB_LIBRARY=$libs/libz.a" \
          -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF \
          -DCURL_USE_GSSAPI=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
          -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_HSTS=ON \
          -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_PROGRESS_METER=ON \
          -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_LIBCURL_OPTION=ON &&
        nice cmake --build "$work/build" && cmake --install "$work/build"; } >"$work/curl.log" 2>&1; then
  tail -n 40 "$work/curl.log" >&2
  die "curl failed (log: $work/curl.log)"
fi
{
  echo "curl $curl_debian"
  echo "compiler $("$cc" --version | head -n 1)"
  echo "built in $((SECONDS - started)) s on $(date -u +%Y-%m-%dT%H:%MZ)"
} >"$prefix/manifest.new"
# The manifest marks a finished build: it comes last.
mv "$prefix/manifest.new" "$prefix/manifest"
rm -rf "$work"
say "built in $((SECONDS - started)) s: $prefix"
echo "$prefix"
