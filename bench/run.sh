#!/usr/bin/env bash
# Whole-process benchmarks of parlora side by side with standard tools, plus
# the Google Benchmark programs. Builds the Release tree, measures everything
# in one run and writes bench/results.md (also printed).
#
#   bench/run.sh [--runs N] [--turns N] [--warmup N] [--build DIR] [--out FILE]
#
# Needs hyperfine, /usr/bin/time, strace, curl, jq and python3
# (PARLORA_WITH_BENCH=1 scripts/install-deps.sh).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build-release
results=$here/results.md
runs=20
turns=100
warmup=3
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --turns) turns=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) results=$2; shift 2 ;;
    *) echo "usage: bench/run.sh [--runs N] [--turns N] [--warmup N] [--build DIR] [--out FILE]" >&2; exit 2 ;;
  esac
done

for tool in hyperfine /usr/bin/time strace curl jq python3 base64 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing (PARLORA_WITH_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done

say() { echo "== $*" >&2; }

say "building $build"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLORA_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target parlora parlora-sandbox bench_json bench_records bench_data_records bench_dump \
  bench_hello bench_server >/dev/null

parlora=$build/src/parlora
sandbox=$build/sandbox/parlora-sandbox
hello=$build/bench/tools/bench_hello
server=$build/bench/tools/bench_server
token=bench-token
export PARLORA_TOKEN=$token
unset PARLORA_BASE_URL http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME VAR COMMAND...: runs a server in the background and sets VAR to
# the base URL it prints as its first line.
# start NAME VAR COMMAND...: starts a server in the background and sets the
# variable named VAR to the URL it prints first.
start() {
  local name=$1 var=$2; shift 2
  "$@" >"$work/$name.url" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do
    if [[ -s $work/$name.url ]]; then
      printf -v "$var" '%s' "$(head -n1 "$work/$name.url")"
      return
    fi
    sleep 0.1
  done
  echo "bench/run.sh: $name did not start: $(cat "$work/$name.log")" >&2
  exit 1
}

say "making the inputs in $work"
python3 "$here/make_data.py" "$root/sandbox/seed/demo.json" "$work"
head -c $((50 << 20)) /dev/urandom >"$work/photo.jpg"
records_bytes=$(stat -c %s "$work/records.json")
photo_bytes=$(stat -c %s "$work/photo.jpg")

export PARLORA_SANDBOX_TOKEN=$token
demo_url="" big_url="" fixed_url=""
start sandbox-demo demo_url "$sandbox" --port 0
start sandbox-100x100 big_url "$sandbox" --port 0 --seed "$work/dump-seed.json"
start bench-server fixed_url "$server" --body "$work/records.json"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# hf NAME HYPERFINE-ARGS...: one hyperfine run, kept as JSON and Markdown.
hf() {
  local name=$1; shift
  say "hyperfine: $name"
  hyperfine --warmup "$warmup" --runs "$runs" --style basic \
    --export-json "$work/$name.json" --export-markdown "$work/$name.md" "$@" >"$work/$name.out"
}
# il NAME TURNS NAME1 COMMAND1 ...: commands timed in turns, A B C A B C ...
# (tools/interleave.py), for the start-up rows where a few milliseconds
# decide and the machine's drift during a hyperfine block would.
il() {
  local name=$1 turns=$2; shift 2
  say "in turns: $name"
  python3 "$here/tools/interleave.py" "$turns" "$warmup" "$work/$name.il.json" "$@" >"$work/$name.il.out"
}
ilmedian() { jq -r ".results[$2].median * 1000" "$work/$1.il.json"; }
# median NAME INDEX: the median of one command of a hyperfine run, in ms.
median() { jq -r ".results[$2].median * 1000" "$work/$1.json"; }
fmt() { awk -v v="$1" 'BEGIN { if (v >= 100) printf "%.0f", v; else if (v >= 10) printf "%.1f", v; else printf "%.2f", v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
meets() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit ? "yes" : "**no**") }'; }
# peak_kb COMMAND...: the highest peak resident size (KiB) of three runs.
peak_kb() {
  local best=0 kb
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
    kb=$(tail -n1 "$work/peak")
    if ((kb > best)); then best=$kb; fi
  done
  echo "$best"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# 1. One request against the sandbox. parlora asks for gzip and the sandbox
#    then compresses, so curl is also measured asking for gzip (only: with
#    --compressed alone it would get brotli, much slower to produce).
hf accounts -N \
  -n "parlora accounts" "$parlora accounts --base-url $demo_url" \
  -n "curl -s -H 'Authorization: Bearer …' URL" "curl -s -H 'Authorization: Bearer $token' $demo_url/rest-api/accounts" \
  -n "curl -s --compressed -H 'Accept-Encoding: gzip' -H 'Authorization: Bearer …' URL" \
  "curl -s --compressed -H 'Accept-Encoding: gzip' -H 'Authorization: Bearer $token' $demo_url/rest-api/accounts"

il accounts "$turns" \
  "parlora accounts" "$parlora accounts --base-url $demo_url" \
  "curl" "curl -s -H 'Authorization: Bearer $token' $demo_url/rest-api/accounts" \
  "curl gzip" "curl -s --compressed -H 'Accept-Encoding: gzip' -H 'Authorization: Bearer $token' $demo_url/rest-api/accounts"

# 2. Start-up without a request.
hf startup -N \
  -n "parlora --help" "$parlora --help" \
  -n "hello world (same libraries)" "$hello" \
  -n "parlora __complete re" "$parlora __complete re"

il startup "$turns" \
  "parlora --help" "$parlora --help" \
  "hello" "$hello" \
  "parlora __complete re" "$parlora __complete re"

# 7. Start-up per request: the self-contained binary, the Debian build and
#    curl, in CPU time (bench/startup.sh, which brings its own sandbox).
say "start-up: the self-contained binary beside the Debian build"
"$here/startup.sh" --build "$build" --turns "$turns" --warmup "$warmup" >"$work/startup.md"

# 3. A 20 MiB records response.
hf records \
  -n "parlora records" "$parlora records --base-url $fixed_url" \
  -n "curl -s URL | jq ." "curl -s -H 'Authorization: Bearer $token' $fixed_url/rest-api/records | jq ." \
  -n "curl -s URL (transfer only)" "curl -s -o /dev/null $fixed_url/rest-api/records"

# 4. A 50 MiB attachment posted to a local sink.
hf attachment \
  -n "parlora send-message --attachment" "$parlora send-message --base-url $fixed_url --recipient x --attachment $work/photo.jpg" \
  -n "base64 -w0 FILE | curl --data-binary @-" "base64 -w0 $work/photo.jpg | curl -s --data-binary @- $fixed_url/rest-api/messages"

# 5. dump against the sandbox, beside one curl process fetching the same URLs
#    (read from the requests the dump sends).
dump_note=""
dump_rows=()
for variant in demo 100x100; do
  url=$demo_url
  [[ $variant == 100x100 ]] && url=$big_url
  mkdir -p "$work/out"
  if ! strace -f -e trace=sendto,write -s 512 -o "$work/dump-$variant.trace" \
    "$parlora" dump --base-url "$url" --out "$work/out" >/dev/null 2>"$work/dump-$variant.err"; then
    dump_note="parlora dump failed, not measured: $(head -n1 "$work/dump-$variant.err")"
    break
  fi
  curl_cmd="curl -s -H 'Authorization: Bearer $token'"
  gzip="--compressed -H 'Accept-Encoding: gzip'"
  count=0
  while read -r target; do
    curl_cmd+=" -o /dev/null '$url$target'"
    count=$((count + 1))
  done < <(grep -o '"GET /rest-api/[^ ]* HTTP/1.1' "$work/dump-$variant.trace" | cut -d' ' -f2)
  hf "dump-$variant" --prepare "rm -rf $work/out && mkdir -p $work/out" \
    -n "parlora dump ($variant)" "$parlora dump --base-url $url --out $work/out" \
    -n "curl, the same $count URLs" "$curl_cmd" \
    -n "curl --compressed (gzip), the same $count URLs" \
    "${curl_cmd/curl -s/curl -s $gzip}"
  dump_rows+=("$variant:$count")
done

# Peak memory.
say "peak memory"
records_peak=$(peak_kb "$parlora" records --base-url "$fixed_url")
jq_peak=$(peak_kb sh -c "curl -s $fixed_url/rest-api/records | jq ." )
attach_peak=$(peak_kb "$parlora" send-message --base-url "$fixed_url" --recipient x --attachment "$work/photo.jpg")
curl_post_peak=$(peak_kb sh -c "base64 -w0 $work/photo.jpg | curl -s --data-binary @- $fixed_url/rest-api/messages")
help_peak=$(peak_kb "$parlora" --help)
hello_peak=$(peak_kb "$hello")

# Paths without a request: no curl_global_init (OpenSSL reads openssl.cnf
# there) and no certificate store. The last two rows show the check sees both.
say "strace: files opened"
tls_rows=""
tls_check() {
  local label=$1 expect=$2; shift 2
  local status=0
  strace -f -e trace=openat,open -o "$work/open.trace" "$@" >/dev/null 2>&1 || status=$?
  local opened
  opened=$(grep -v ENOENT "$work/open.trace" | grep -oE '"[^"]*(openssl\.cnf|/etc/ssl|/usr/lib/ssl|ca-certificates|\.pem|\.crt)[^"]*"' |
    tr -d '"' | sort -u | paste -sd, - | sed 's/,/, /g' || true)
  local verdict=yes
  if [[ $expect == none && -n $opened ]] || [[ $expect == some && -z $opened ]]; then verdict="**no**"; fi
  tls_rows+="| \`$label\` | $status | ${opened:-none} | $expect | $verdict |"$'\n'
}
tls_check "parlora --help" none "$parlora" --help
tls_check "parlora accounts --no-such-flag (usage error)" none "$parlora" accounts --no-such-flag
tls_check "parlora settings update --body '[1]' (body fault)" none "$parlora" settings update --base-url "$demo_url" --body '[1]'
tls_check "parlora __complete re" none "$parlora" __complete re
tls_check "parlora accounts (http, control)" some "$parlora" accounts --base-url "$demo_url"
tls_check "parlora accounts (https, control)" some "$parlora" accounts --base-url "${demo_url/http:/https:}"

# 6. Google Benchmark programs: medians of 5 repetitions.
# gbench LABEL PROGRAM PROCESSES [PREFIX...]: a Google Benchmark program run
# in PROCESSES separate processes (under PREFIX, such as taskset), 5
# repetitions each, results kept under LABEL. On this virtual machine one
# virtual CPU at times runs programs at about half the speed of the other;
# bench_json runs pinned to each CPU in turn, and the goals take the fastest
# process: noise only ever adds time.
# Extra arguments for the program go in GB_ARGS.
gbench() {
  local label=$1 name=$2 procs=$3; shift 3
  say "google benchmark: $label ($procs processes)"
  for i in $(seq "$procs"); do
    # shellcheck disable=SC2086
    "$@" "$build/bench/$name" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true ${GB_ARGS:-} \
      --benchmark_out="$work/$label.$i.gb.json" --benchmark_out_format=json >"$work/$label.$i.gb.out" 2>&1
  done
}
# bench_json times parlora's reader and writers beside RapidJSON's and
# nlohmann-json's in one process, their repetitions interleaved in random
# order, so that the machine's drift weighs on every row alike.
for cpu in $(seq 0 $(($(nproc) - 1))); do
  GB_ARGS="--benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1" \
    gbench "bench_json_cpu$cpu" bench_json 2 taskset -c "$cpu"
done
gbench bench_records bench_records 1
gbench bench_data_records bench_data_records 1
gbench bench_dump bench_dump 1
# gb PREFIX BENCHMARK FIELD: a field of the median aggregate, from the fastest
# process whose label starts with PREFIX (the highest rate, or the lowest time).
gb() {
  local f
  for f in "$work/$1"*.gb.json; do
    jq -r --arg n "$2" ".benchmarks[] | select(.aggregate_name == \"median\" and
      (.run_name == \$n or .run_name == \$n + \"/real_time\")) | .$3" "$f"
  done | sort -g | if [[ $3 == bytes_per_second ]]; then tail -n1; else head -n1; fi
}
mbps() { awk -v b="$1" 'BEGIN { if (b == "") print "n/a"; else printf "%.0f", b / 1e6 }'; }
# gbratio PREFIX OURS THEIRS: in each process whose label starts with PREFIX,
# THEIRS' fastest repetition over OURS' (CPU time). Prints the ratio of the
# fastest process (the one where THEIRS ran fastest: a CPU in one of its slow
# spells slows every row, but not evenly), then the lowest and the highest.
gbratio() {
  local f
  for f in "$work/$1"*.gb.json; do
    jq -r --arg a "$2" --arg b "$3" 'def t($n): [.benchmarks[] | select(.aggregate_name == "min" and .run_name == $n)
      | .cpu_time][0]; if t($a) and t($b) then "\(t($b)) \(t($b) / t($a))" else empty end' "$f"
  done | sort -g | awk '{ r[NR] = $2; if (NR == 1 || $2 < lo) lo = $2; if (NR == 1 || $2 > hi) hi = $2 }
    END { if (NR == 0) { print "n/a n/a n/a"; exit } printf "%.2f %.2f %.2f\n", r[1], lo, hi }'
}
atleast() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v != "n/a" && v >= limit ? "yes" : "**no**") }'; }

load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The table.
say "writing $results"
acc_p=$(ilmedian accounts 0); acc_c=$(ilmedian accounts 1); acc_z=$(ilmedian accounts 2)
help_p=$(ilmedian startup 0); help_h=$(ilmedian startup 1); comp_p=$(ilmedian startup 2)
rec_p=$(median records 0); rec_j=$(median records 1); rec_t=$(median records 2)
att_p=$(median attachment 0); att_c=$(median attachment 1)
read -r Rr Rr_lo Rr_hi < <(gbratio bench_json BM_JsonRead BM_RapidJsonRead)
read -r Rc Rc_lo Rc_hi < <(gbratio bench_json BM_JsonWrite/Compact BM_RapidJsonWrite_Compact)
read -r Ri Ri_lo Ri_hi < <(gbratio bench_json BM_JsonWrite/Indented BM_RapidJsonWrite_Indented)
read -r Rdc Rdc_lo Rdc_hi < <(gbratio bench_json BM_JsonWriteDocument/Compact BM_RapidJsonWrite_Compact)
read -r Rdi Rdi_lo Rdi_hi < <(gbratio bench_json BM_JsonWriteDocument/Indented BM_RapidJsonWrite_Indented)
read -r Rv Rv_lo Rv_hi < <(gbratio bench_json BM_JsonReadValue BM_RapidJsonRead)
read -r Nr _ _ < <(gbratio bench_json BM_JsonRead BM_NlohmannRead)
read -r Nc _ _ < <(gbratio bench_json BM_JsonWrite/Compact BM_NlohmannWrite/Compact)
read -r Ni _ _ < <(gbratio bench_json BM_JsonWrite/Indented BM_NlohmannWrite/Indented)
dump_gb=$(gb bench_dump BM_DumpRecords real_time); curl_gb=$(gb bench_dump BM_CurlSameURLs real_time)
records_mb=$(awk -v b="$records_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
photo_mb=$(awk -v b="$photo_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
records_x=$(awk -v k="$records_peak" -v b="$records_bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')
attach_x=$(awk -v k="$attach_peak" -v b="$photo_bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')

{
  echo "# parlora benchmark results"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
    "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), load average" \
    "before: $load_before, after: $load_after. hyperfine: $warmup warm-up runs, $runs runs per command;" \
    "times are medians of wall time; rows 1 and 2 are medians of $turns runs per command taken in turns" \
    "(every command once per turn, in a new random order each turn: bench/tools/interleave.py). Release build."
  echo
  echo "## Goals"
  echo
  echo "| # | measurement | parlora | baseline | ratio | goal | met |"
  echo "|---|---|---:|---:|---:|---|---|"
  echo "| 1 | \`parlora accounts\` vs \`curl -s -H 'Authorization: Bearer …' URL\` (sandbox) |" \
    "$(fmt "$acc_p") ms | $(fmt "$acc_c") ms | $(ratio "$acc_p" "$acc_c") | ≤ 1.05 | $(meets "$(ratio "$acc_p" "$acc_c")" 1.05) |"
  echo "| 1 | \`parlora accounts\` vs the same with \`curl --compressed -H 'Accept-Encoding: gzip'\` |" \
    "$(fmt "$acc_p") ms | $(fmt "$acc_z") ms | $(ratio "$acc_p" "$acc_z") | ≤ 1.05 | $(meets "$(ratio "$acc_p" "$acc_z")" 1.05) |"
  echo "| 2 | \`parlora --help\` vs hello world linked to libcurl, utf8proc, libstdc++ |" \
    "$(fmt "$help_p") ms | $(fmt "$help_h") ms | $(ratio "$help_p" "$help_h") | report | — |"
  echo "| 2 | \`parlora __complete re\` vs the same hello world |" \
    "$(fmt "$comp_p") ms | $(fmt "$help_h") ms | $(ratio "$comp_p" "$help_h") | report | — |"
  echo "| 3 | \`parlora records\` ($records_mb MiB response) vs \`curl -s URL \| jq .\` |" \
    "$(fmt "$rec_p") ms | $(fmt "$rec_j") ms | $(ratio "$rec_p" "$rec_j") | ≤ 0.5 | $(meets "$(ratio "$rec_p" "$rec_j")" 0.5) |"
  echo "| 3 | \`parlora records\` vs \`curl -s -o /dev/null URL\` (the transfer alone) |" \
    "$(fmt "$rec_p") ms | $(fmt "$rec_t") ms | $(ratio "$rec_p" "$rec_t") | ≤ 4 | $(meets "$(ratio "$rec_p" "$rec_t")" 4) |"
  echo "| 3 | peak memory of \`parlora records\` / response size |" \
    "$(mib "$records_peak") MiB | $records_mb MiB | $records_x | ≤ 2.5 | $(meets "$records_x" 2.5) |"
  echo "| 4 | \`parlora send-message --attachment\` ($photo_mb MiB file) vs \`base64 -w0 FILE \| curl --data-binary @-\` |" \
    "$(fmt "$att_p") ms | $(fmt "$att_c") ms | $(ratio "$att_p" "$att_c") | ≤ 1.5 | $(meets "$(ratio "$att_p" "$att_c")" 1.5) |"
  echo "| 4 | peak memory of \`parlora send-message\` / file size |" \
    "$(mib "$attach_peak") MiB | $photo_mb MiB | $attach_x | ≤ 3 | $(meets "$attach_x" 3) |"
  if ((${#dump_rows[@]})); then
    for row in "${dump_rows[@]}"; do
      variant=${row%%:*}; count=${row#*:}
      d_p=$(median "dump-$variant" 0); d_c=$(median "dump-$variant" 1); d_z=$(median "dump-$variant" 2)
      echo "| 5 | \`parlora dump\` against the sandbox ($variant) vs one curl fetching the same $count URLs |" \
        "$(fmt "$d_p") ms | $(fmt "$d_c") ms | $(ratio "$d_p" "$d_c") | report | — |"
      echo "| 5 | the same vs one \`curl --compressed\` asking for gzip |" \
        "$(fmt "$d_p") ms | $(fmt "$d_z") ms | $(ratio "$d_p" "$d_z") | report | — |"
    done
  fi
  [[ -n $dump_note ]] && echo "| 5 | \`parlora dump\` against the sandbox | — | — | — | report | $dump_note |"
  echo "| 5 | bench_dump: records export 100 × 100 in process vs one curl, same 102 URLs |" \
    "$(fmt "$dump_gb") ms | $(fmt "$curl_gb") ms | $(ratio "$dump_gb" "$curl_gb") | report | — |"
  echo "| 6 | bench_json: read the 20 MB document (json::Document) vs RapidJSON, full precision and UTF-8 checked |" \
    "| | $Rr ($Rr_lo–$Rr_hi) | ≥ 1.0 | $(atleast "$Rr" 1.0) |"
  echo "| 6 | bench_json: write it compact (json::Value) vs RapidJSON \`Writer\` |" \
    "| | $Rc ($Rc_lo–$Rc_hi) | ≥ 1.2 | $(atleast "$Rc" 1.2) |"
  echo "| 6 | bench_json: write it indented (json::Value) vs RapidJSON \`PrettyWriter\` (indent 2) |" \
    "| | $Ri ($Ri_lo–$Ri_hi) | ≥ 1.2 | $(atleast "$Ri" 1.2) |"
  echo "| 6 | bench_json: read it into an owned json::Value (json::parse) vs RapidJSON |" \
    "| | $Rv ($Rv_lo–$Rv_hi) | report | — |"
  echo "| 6 | bench_json: write it from the Document, keys put in order, compact / indented vs RapidJSON |" \
    "| | $Rdc ($Rdc_lo–$Rdc_hi) / $Rdi ($Rdi_lo–$Rdi_hi) | report | — |"
  echo "| 6 | bench_json: read / write compact / write indented vs nlohmann-json |" \
    "| | $Nr / $Nc / $Ni | report | — |"
  echo
  echo "bench_json ratios are the reference's time over parlora's (above 1: parlora is faster), each taken in one"
  echo "process from the fastest of 10 repetitions interleaved in random order (CPU time); bench_json runs twice"
  echo "pinned to each CPU, and the table gives the ratio of the process where the reference ran fastest, with the"
  echo "lowest and highest of all processes in brackets (all figures are listed below). Peak memory is the highest"
  echo "maximum resident set size (\`/usr/bin/time -f %M\`) of three runs."
  echo
  cat "$work/startup.md"
  echo
  echo "## Peak memory"
  echo
  echo "| command | peak RSS |"
  echo "|---|---:|"
  echo "| \`parlora records\` ($records_mb MiB response) | $(mib "$records_peak") MiB |"
  echo "| \`curl -s URL \| jq .\` (largest process of the pipeline) | $(mib "$jq_peak") MiB |"
  echo "| \`parlora send-message --attachment\` ($photo_mb MiB file) | $(mib "$attach_peak") MiB |"
  echo "| \`base64 -w0 FILE \| curl --data-binary @-\` (largest process) | $(mib "$curl_post_peak") MiB |"
  echo "| \`parlora --help\` | $(mib "$help_peak") MiB |"
  echo "| hello world (same libraries) | $(mib "$hello_peak") MiB |"
  echo
  echo "## No curl or TLS set-up without a request"
  echo
  echo "Files opened (\`strace -f -e trace=openat\`) that belong to OpenSSL's set-up (\`openssl.cnf\`, read by"
  echo "\`curl_global_init\`) or to the certificate store (\`/etc/ssl\`). The controls make requests."
  echo
  echo "| invocation | exit status | TLS files opened | expected | met |"
  echo "|---|---:|---|---|---|"
  printf '%s' "$tls_rows"
  echo
  echo "## hyperfine tables"
  for name in accounts startup records attachment dump-demo dump-100x100; do
    [[ -f $work/$name.md ]] || continue
    echo
    echo "### $name"
    echo
    sed "s#$work#\$WORK#g; s#$build#\$BUILD#g; s#$token#…#g" "$work/$name.md"
  done
  echo
  echo "## Google Benchmark (medians of 5 repetitions; bench_json: median and fastest of 10)"
  for name in bench_json bench_records bench_data_records bench_dump; do
    echo
    echo "### $name"
    echo
    echo "| process | benchmark | real time | CPU time | rate |"
    echo "|---|---|---:|---:|---:|"
    for f in "$work/$name"*.gb.json; do
      jq -r --arg p "$(basename "$f" .gb.json)" '.benchmarks[] | select(.aggregate_name == "median" or .aggregate_name == "min") |
        "| \($p) | \(.run_name) (\(.aggregate_name)) | \(.real_time * 100 | round / 100) \(.time_unit) | \(.cpu_time * 100 | round / 100) \(.time_unit) | " +
        (if .bytes_per_second and .aggregate_name == "median" then "\(.bytes_per_second / 1e6 | round) MB/s" else "" end) + " |"' "$f"
    done
  done
} >"$results"

cat "$results"
