#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   the ASan+UBSan build in build-asan/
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
fi

scripts/install-deps.sh test
cmake -S . -B "$build" -G Ninja "${extra[@]}" "$@" >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j2
