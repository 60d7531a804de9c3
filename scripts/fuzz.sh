#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 20 s each, every target)
# Corpora grow in build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>;
# a crash leaves its input in build-fuzz/crash-* and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(json records cli bodies sanitize yaml csv)
fi

PARLORA_WITH_FUZZ=1 scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DPARLORA_FUZZ=ON -DPARLORA_TESTS=OFF -DPARLORA_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  # Runs in the build folder: the command-line target may try to read files
  # named on its command lines, relative to the working folder.
  if (cd build-fuzz && ./fuzz/fuzz_"$t" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
        -print_final_stats=1 "corpus/$t" >"fuzz-$t.log" 2>&1); then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/fuzz-$t.log" | grep -o '[0-9]*$' || echo '?')
  echo "fuzz_$t: $result, $runs runs in ${seconds}s, corpus $(find "$corpus" -type f | wc -l) inputs"
  [[ $result == ok ]] || tail -n 30 "build-fuzz/fuzz-$t.log"
done
exit $status
