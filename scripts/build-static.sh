#!/usr/bin/env bash
# Builds the self-contained Linux binary of parlora for amd64 or arm64: linked
# whole (-static-pie; no interpreter, no NEEDED entry), with the minimal
# libcurl of scripts/static-deps.sh and Debian's static archives of OpenSSL,
# nghttp2, c-ares, zlib, utf8proc, glibc and the C++ runtime; the tool and its
# man pages and completions only. Prints the binary's path on its last line.
#   scripts/build-static.sh amd64|arm64 [BUILD_DIR]    default BUILD_DIR: build-static-ARCH
# The compiler cache is used when it is installed, unless PARLORA_CCACHE=0
# (the reproducibility test compiles everything).
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case $arch in
  amd64) toolchain=() ;;
  arm64) toolchain=(--toolchain cmake/toolchain-aarch64-linux-gnu.cmake) ;;
  *) echo "usage: scripts/build-static.sh amd64|arm64 [BUILD_DIR]" >&2; exit 2 ;;
esac
build=${2:-build-static-$arch}

deps=$(scripts/static-deps.sh "$arch" | tail -n 1)
launcher=()
if [[ ${PARLORA_CCACHE:-1} != 0 ]] && command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Debian's hardening flags for the target, without debug information; the
# source and build folders mapped away, so that no path of this machine
# stays in the binary.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g DEB_HOST_ARCH=$arch
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$PWD/="
ldflags=$(dpkg-buildflags --get LDFLAGS)
# The cross compiler's own C library (libc6-dev-arm64-cross) lags behind
# Debian's: link the C library of libc6-dev:arm64, with its security
# updates, as the amd64 build links libc6-dev's, start files included.
if [[ $arch == arm64 ]]; then ldflags+=" -B/usr/lib/aarch64-linux-gnu/ -L/usr/lib/aarch64-linux-gnu"; fi
nice cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DPARLORA_TESTS=OFF \
  -DPARLORA_SANDBOX=OFF "-DPARLORA_STATIC_DEPS=$deps" "${launcher[@]}" \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
# Linked anew every time, so that the check below always sees the linker.
rm -f "$build/src/parlora"
nice cmake --build "$build" --target parlora | tee "$build/build.log" >&2

# glibc warns about each function a static program links that may load NSS
# modules or other shared objects at run time: they would come from the
# running system and need its own glibc. These come from code that never
# runs in parlora; any other fails the build until it is understood too.
#   dlopen           libcrypto's DSO loader (engines, provider modules): only a configuration
#                    file or an explicit load uses it, and libcurl is built not to load one
#   getaddrinfo, gethostbyname
#                    libcrypto's connect and accept BIOs; libcurl hands OpenSSL a connected socket
#   getservbyname    c-ares, for service names; libcurl gives numeric ports (ARES_AI_NUMERICSERV)
#   getservbyport_r  c-ares' reverse lookups, which libcurl never asks for
# Names are resolved by c-ares alone, from /etc/hosts and /etc/resolv.conf.
understood="dlopen getaddrinfo gethostbyname getservbyname getservbyport_r"
mapfile -t warned < <(sed -n "s/.*warning: Using '\([^']*\)' in statically linked.*/\1/p" "$build/build.log" | sort -u)
for name in "${warned[@]}"; do
  [[ " $understood " == *" $name "* ]] ||
    { echo "build-static.sh: the static link now uses '$name' (see $build/build.log)" >&2; exit 1; }
done
echo "$PWD/$build/src/parlora"
