#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh                 the normal build in build/
#   scripts/test.sh --sanitize      the ASan+UBSan build in build-asan/
#   scripts/test.sh --unsigned-char the support, client and cli tests built with
#                                   -funsigned-char in build-uchar/ (char is
#                                   unsigned on arm64), so that a fault that
#                                   depends on the sign of char shows on x86-64
# Further arguments go to cmake, e.g. -DPARLORA_TESTDATA_DIR=/path/to/testdata
# (the folder holding json-test-suite/; its tests are skipped without it).
set -euo pipefail
cd "$(dirname "$0")/.."

# Line tables only (-g1): full debug info doubles the compile time of the
# template-heavy record code and the tests need no more.
build="build"
extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1")
targets=()
selection=()
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build="build-asan"
  extra=(-DPARLORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1")
elif [[ "${1:-}" == "--unsigned-char" ]]; then
  shift
  build="build-uchar"
  extra+=(-DCMAKE_CXX_FLAGS=-funsigned-char)
  targets=(--target test_support test_client test_cli)
  selection=(-L '^(support|client|cli)$')
fi

scripts/install-deps.sh test
cmake -S . -B "$build" -G Ninja "${extra[@]}" "$@" >/dev/null
cmake --build "$build" "${targets[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j2 "${selection[@]}"
