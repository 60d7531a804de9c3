#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and benchmark parlora.
# Idempotent: packages already present are left alone, apt is only called when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git ca-certificates
  libcurl4-openssl-dev libssl-dev zlib1g-dev libutf8proc-dev
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev libbenchmark-dev
  python3 python3-yaml openssl curl jq
  bash bash-completion zsh fish
)
if [[ "${PARLORA_WITH_BENCH:-}" == 1 ]]; then
  # RapidJSON and nlohmann-json only as yardsticks for bench_json.
  packages+=(hyperfine time strace rapidjson-dev nlohmann-json3-dev)
fi
if [[ "${PARLORA_WITH_FUZZ:-}" == 1 ]]; then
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
