#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test, then
# lists the tests that were skipped with their reasons.
#   scripts/test.sh                 the normal build in build/
#   scripts/test.sh --sanitize      the ASan+UBSan build in build-asan/
#   scripts/test.sh --arm64         the arm64 cross build in build-arm64/, run under qemu-aarch64
#                                   (needs root once to register qemu with binfmt_misc; skipped without)
#   scripts/test.sh --windows       the Windows cross build (MinGW-w64) in build-windows/, run under Wine
#                                   (a prefix of the project's own and a persistent wineserver)
# The arm64 suite is also the one where char is unsigned; the normal build
# runs the platform tests a second time over the portable POSIX forms
# (test_platform_fallbacks).
# Further arguments go to cmake, e.g. -DPARLORA_TESTDATA_DIR=/path/to/testdata
# (the folder holding json-test-suite/, the public JSON parsing test suite;
# its tests are skipped without it). ccache is used when it is installed.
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
elif [[ "${1:-}" == "--windows" ]]; then
  shift
  build="build-windows"
fi
if command -v ccache >/dev/null 2>&1; then extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

scripts/install-deps.sh test
if [[ $build == build-arm64 ]]; then
  # qemu-user-static and binfmt-support first: registering needs them.
  scripts/install-deps.sh arm64
  if ! scripts/arm64-binfmt.sh; then
    # CI must run this suite; elsewhere a machine that cannot is told so.
    [[ ${CI:-} != true ]] || { echo "scripts/test.sh --arm64: failed: arm64 programs cannot run here (see above)" >&2; exit 1; }
    echo "ci-step-skipped: arm64 programs cannot run here (see above)"
    exit 0
  fi
  # The sandbox is a tool for this machine: its own tests run in the normal
  # build, and the package test sends its request to the one built there.
  cmake -S . -B build -G Ninja "${extra[@]}" "$@" >/dev/null
  cmake --build build --target parlora-sandbox
  export PARLORA_HOST_SANDBOX=$PWD/build/sandbox/parlora-sandbox
  scripts/cross-build.sh arm64 -DPARLORA_SANDBOX=OFF "$@"
elif [[ $build == build-windows ]]; then
  # The end-to-end test runs parlora.exe against a sandbox built for this
  # machine and compares with what the Linux build of the tool prints.
  cmake -S . -B build -G Ninja "${extra[@]}" "$@" >/dev/null
  cmake --build build --target parlora parlora-sandbox
  export PARLORA_HOST_BUILD=$PWD/build
  # Wine's prefix (made on first use, which takes long enough to time out
  # the listing of a test program's tests) and a wineserver that stays:
  # without it every few starts of a test program take seconds.
  scripts/install-deps.sh windows
  scripts/wine-check.sh
  scripts/cross-build.sh windows "$@"
else
  cmake -S . -B "$build" -G Ninja "${extra[@]}" "$@" >/dev/null
  cmake --build "$build"
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
summary="$build/Testing/ctest-summary.txt"
mkdir -p "$build/Testing"
status=0
ctest --test-dir "$build" --output-on-failure -j2 | tr -d '\r' | tee "$summary" || status=$?

# Every skipped test with its reason, taken from its output in ctest's log:
# GoogleTest's message after "Skipped", or a line that begins with "skipped: ".
mapfile -t skipped < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$summary" | sort)
if ((${#skipped[@]} > 0)); then
  echo
  echo "Skipped (${#skipped[@]}):"
  awk -v names="$(printf '%s\n' "${skipped[@]}")" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    # Programs under Wine end their lines with CR LF.
    { sub(/\r$/, "") }
    /^[0-9]+\/[0-9]+ Test: / { name = $3; inOutput = 0; reason = ""; taking = 0; next }
    /^Output:$/ { inOutput = 1; next }
    /^<end of output>$/ {
      if (name in wanted) printf "  %s: %s\n", name, (reason == "" ? "(no reason given)" : reason)
      inOutput = 0; next
    }
    !inOutput { next }
    /^\[  SKIPPED \]/ { taking = 0; next }
    taking && NF > 0 { reason = reason (reason == "" ? "" : " ") $0; next }
    /: Skipped$/ { taking = 1; next }
    /^skipped: / { reason = substr($0, 10) }
  ' "$build/Testing/Temporary/LastTest.log"
fi
exit "$status"
