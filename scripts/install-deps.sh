#!/usr/bin/env bash
# Installs the Debian packages parlora needs. Idempotent: packages already
# present are left alone, apt is only called when something is missing.
#   scripts/install-deps.sh                 building the tool and the sandbox, running the demo
#   scripts/install-deps.sh test            and what the test suite uses (GoogleTest, shells for the
#                                           completion tests, nginx, tinyproxy, YAML readers, linters,
#                                           valgrind)
#   scripts/install-deps.sh bench|fuzz|packaging   the benchmark, fuzzing and packaging tools
#   scripts/install-deps.sh arm64           the aarch64 cross compiler, the :arm64 libraries (adding the
#                                           architecture to dpkg), qemu-user and binfmt for running them
#   scripts/install-deps.sh windows         MinGW-w64, its static zlib, Wine, and what building the
#                                           other libraries from Debian's sources takes
#   scripts/install-deps.sh static          the static libraries of the self-contained Linux binary
#                                           (with arm64: the :arm64 ones too) and what building libcurl
#                                           from Debian's source takes
# Several words may be given; PARLORA_WITH_BENCH=1, PARLORA_WITH_FUZZ=1 and
# PARLORA_WITH_PACKAGING=1 in the environment add the same as the words.
set -euo pipefail

want_test="" want_bench=${PARLORA_WITH_BENCH:-} want_fuzz=${PARLORA_WITH_FUZZ:-}
want_packaging=${PARLORA_WITH_PACKAGING:-}
want_arm64="" want_windows="" want_static=""
for word in "$@"; do
  case $word in
    test) want_test=1 ;;
    bench) want_bench=1 ;;
    fuzz) want_fuzz=1 ;;
    packaging) want_packaging=1 ;;
    arm64) want_arm64=1 ;;
    windows) want_windows=1 ;;
    static) want_static=1 ;;
    *) echo "install-deps.sh: unknown word '$word' (test, bench, fuzz, packaging, arm64, windows, static)" >&2
       exit 2 ;;
  esac
done

packages=(
  g++ cmake ninja-build pkg-config git ca-certificates
  libcurl4-openssl-dev libssl-dev zlib1g-dev libutf8proc-dev libcpp-httplib-dev
  dpkg-dev  # dpkg-buildflags: the hardening flags of the Release tree
)
if [[ $want_test == 1 || $want_packaging == 1 ]]; then
  packages+=(dpkg-dev file groff-base man-db lintian)
fi
if [[ $want_packaging == 1 ]]; then
  # The Windows zip, and the bill of materials of a release.
  packages+=(zip unzip python3)
fi
if [[ $want_test == 1 ]]; then
  packages+=(
    libgtest-dev libgmock-dev googletest
    python3 python3-yaml python3-ruamel.yaml openssl curl
    bash bash-completion zsh fish
    nginx tinyproxy dnsmasq-base iproute2
    shellcheck valgrind
  )
fi
if [[ $want_bench == 1 ]]; then
  # RapidJSON and nlohmann-json only as yardsticks for bench_json.
  packages+=(libbenchmark-dev libgtest-dev libgmock-dev googletest hyperfine time strace curl jq python3
             rapidjson-dev nlohmann-json3-dev)
fi
if [[ $want_fuzz == 1 ]]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

if [[ $want_arm64 == 1 ]]; then
  packages+=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user qemu-user-static binfmt-support
             dpkg-dev file lintian)
  # The target's libraries, installed beside the machine's own (multiarch).
  for p in libc6 libc6-dev libstdc++6 libcurl4-openssl-dev libssl-dev zlib1g-dev libutf8proc-dev \
           libcpp-httplib-dev libgtest-dev libgmock-dev; do
    packages+=("$p:arm64")
  done
fi
if [[ $want_static == 1 ]]; then
  # libssl-dev, zlib1g-dev, libutf8proc-dev and libc6-dev hold their static
  # archives too; libcurl is built from its source (scripts/static-deps.sh).
  static_libs=(libssl-dev libnghttp2-dev libc-ares-dev zlib1g-dev libutf8proc-dev libc6-dev)
  packages+=("${static_libs[@]}" dpkg-dev xz-utils)
  if [[ $want_arm64 == 1 ]]; then
    for p in "${static_libs[@]}"; do packages+=("$p:arm64"); done
  fi
fi
if [[ $want_windows == 1 ]]; then
  # googletest holds GoogleTest's source in /usr/src; dpkg-dev and xz-utils
  # unpack the Debian source packages of libcurl, utf8proc and cpp-httplib;
  # patch applies our own fixes to libcurl's.
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev wine wine64
             googletest dpkg-dev xz-utils patch)
fi

# A package is NAME (the machine's own architecture, or one for all) or
# NAME:ARCH. With packages of several architectures installed, a bare name
# matches one line per architecture: ask for every architecture and pick.
native=$(dpkg --print-architecture)
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${packages[@]%%:*}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  name=${p%%:*} arch=$native
  [[ $p == *:* ]] && arch=${p#*:}
  grep -qxF -e "$name:$arch" -e "$name:all" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) != 0 ]]; then sudo=(sudo); fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if [[ $want_arm64 == 1 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
