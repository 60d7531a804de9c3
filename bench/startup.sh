#!/usr/bin/env bash
# Start-up per request: the self-contained Linux binary (scripts/build-static.sh)
# beside the Debian build (build-release/, Debian's shared libraries) and
# curl, each fetching the same URL of a sandbox on loopback, and --help of
# both builds. CPU time (user + system) per run, the median over turns in
# which every command runs once in a new random order (tools/interleave.py);
# ratios are the medians of the turns' own ratios (paired runs). Prints a
# Markdown section; bench/run.sh puts it into results.md.
#   bench/startup.sh [--turns N] [--warmup N] [--build DIR]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build-release
turns=100
warmup=3
while (($#)); do
  case $1 in
    --turns) turns=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: bench/startup.sh [--turns N] [--warmup N] [--build DIR]" >&2; exit 2 ;;
  esac
done
for tool in curl jq python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "bench/startup.sh: $tool is missing (PARLORA_WITH_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" --target parlora parlora-sandbox >/dev/null
static=$("$root/scripts/build-static.sh" amd64 2>/dev/null | tail -n 1)
debian=$build/src/parlora
token=bench-token
export PARLORA_TOKEN=$token
unset PARLORA_BASE_URL http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-startup.XXXXXX")
sandbox_pid=""
trap '[[ -z $sandbox_pid ]] || kill "$sandbox_pid" 2>/dev/null; rm -rf "$work"' EXIT
PARLORA_SANDBOX_TOKEN=$token "$build/sandbox/parlora-sandbox" --port 0 >"$work/url" 2>"$work/log" &
sandbox_pid=$!
for _ in $(seq 100); do [[ -s $work/url ]] && break; sleep 0.1; done
url=$(head -n 1 "$work/url")
[[ $url == http://* ]] || { echo "bench/startup.sh: the sandbox did not start: $(cat "$work/log")" >&2; exit 1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
python3 "$here/tools/interleave.py" "$turns" "$warmup" "$work/startup.json" \
  "static accounts" "$static accounts --base-url $url" \
  "debian accounts" "$debian accounts --base-url $url" \
  "curl" "curl -s -H 'Authorization: Bearer $token' $url/rest-api/accounts" \
  "static --help" "$static --help" \
  "debian --help" "$debian --help" >/dev/null
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# cpu I: the median CPU time of command I, in ms; paired I J: the median of
# the turns' ratios I / J.
cpu() { jq -r ".results[$1].cpu_median * 1000 | . * 100 | round / 100" "$work/startup.json"; }
paired() {
  jq -r --argjson a "$1" --argjson b "$2" '[.results[$a].cpu, .results[$b].cpu] | transpose | map(.[0] / .[1])
    | sort | (if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end)
    | . * 100 | round / 100' "$work/startup.json"
}
meets() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit ? "yes" : "**no**") }'; }
r_static=$(paired 0 2)

echo "## Start-up per request: the self-contained binary, the Debian build, curl"
echo
echo "CPU time (user + system) per run, median of $turns turns (every command once per turn, in random order;"
echo "$warmup warm-up turns); ratios are medians of the turns' own ratios. \`accounts\` asks a sandbox on loopback"
echo "over plain http. Load average before: $load_before, after: $load_after."
echo
echo "| # | measurement | parlora | baseline | ratio | goal | met |"
echo "|---|---|---:|---:|---:|---|---|"
echo "| 7 | \`parlora accounts\`, self-contained binary, vs \`curl -s\` of the same URL | $(cpu 0) ms | $(cpu 2) ms |" \
  "$r_static | ≤ 0.5 | $(meets "$r_static" 0.5) |"
echo "| 7 | \`parlora accounts\`, Debian build, vs \`curl -s\` of the same URL | $(cpu 1) ms | $(cpu 2) ms |" \
  "$(paired 1 2) | report | — |"
echo "| 7 | \`parlora --help\`, self-contained binary vs Debian build | $(cpu 3) ms | $(cpu 4) ms | $(paired 3 4) |" \
  "report | — |"
echo "| 7 | one request's share: \`accounts\` − \`--help\`, self-contained / Debian build |" \
  "$(awk -v a="$(cpu 0)" -v b="$(cpu 3)" 'BEGIN { printf "%.2f", a - b }') ms |" \
  "$(awk -v a="$(cpu 1)" -v b="$(cpu 4)" 'BEGIN { printf "%.2f", a - b }') ms | | report | — |"
