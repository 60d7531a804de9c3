#!/usr/bin/env bash
# Installs the Debian packages parlora needs. Idempotent: packages already
# present are left alone, apt is only called when something is missing.
#   scripts/install-deps.sh                 building the tool and the sandbox, running the demo
#   scripts/install-deps.sh test            and what the test suite uses (GoogleTest, shells for the
#                                           completion tests, nginx, tinyproxy, YAML readers, linters)
#   scripts/install-deps.sh bench|fuzz|packaging   the benchmark, fuzzing and packaging tools
# Several words may be given; PARLORA_WITH_BENCH=1, PARLORA_WITH_FUZZ=1 and
# PARLORA_WITH_PACKAGING=1 in the environment add the same as the words.
set -euo pipefail

want_test="" want_bench=${PARLORA_WITH_BENCH:-} want_fuzz=${PARLORA_WITH_FUZZ:-}
want_packaging=${PARLORA_WITH_PACKAGING:-}
for word in "$@"; do
  case $word in
    test) want_test=1 ;;
    bench) want_bench=1 ;;
    fuzz) want_fuzz=1 ;;
    packaging) want_packaging=1 ;;
    *) echo "install-deps.sh: unknown word '$word' (test, bench, fuzz, packaging)" >&2; exit 2 ;;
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
if [[ $want_test == 1 ]]; then
  packages+=(
    libgtest-dev libgmock-dev googletest
    python3 python3-yaml python3-ruamel.yaml openssl curl
    bash bash-completion zsh fish
    nginx tinyproxy
    shellcheck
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

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) != 0 ]]; then sudo=(sudo); fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
