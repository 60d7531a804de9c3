#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   the ASan+UBSan build in build-asan/
#   scripts/test.sh --arm64      the arm64 cross build in build-arm64/, run under qemu-aarch64
#                                (needs root once to register qemu with binfmt_misc; skipped without)
# Further arguments go to cmake, e.g. -DPARLORA_TESTDATA_DIR=/path/to/testdata
# (the folder holding json-test-suite/; its tests are skipped without it).
set -euo pipefail
cd "$(dirname "$0")/.."

# Line tables only (-g1): full debug info doubles the compile time of the
# template-heavy record code and the tests need no more.
build="build"
extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1")
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build="build-asan"
  extra=(-DPARLORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1")
elif [[ "${1:-}" == "--arm64" ]]; then
  shift
  build="build-arm64"
fi

scripts/install-deps.sh test
if [[ $build == build-arm64 ]]; then
  scripts/arm64-binfmt.sh || { echo "scripts/test.sh --arm64: skipped (see above)" >&2; exit 0; }
  scripts/cross-build.sh arm64 "$@"
  # The package test sends its request to a sandbox built for this machine.
  [[ -x build/sandbox/parlora-sandbox ]] && export PARLORA_HOST_SANDBOX=$PWD/build/sandbox/parlora-sandbox
else
  cmake -S . -B "$build" -G Ninja "${extra[@]}" "$@" >/dev/null
  cmake --build "$build"
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j2
