#!/usr/bin/env bash
# The self-contained Linux downloads, checked as CI checks them:
#   1. Reproducible: dist/parlora-VERSION-linux-x86_64.tar.gz built twice from
#      clones of HEAD in two folders, without the compiler cache, at two
#      times, as root with umask 022 and as nobody with umask 077; the two
#      archives must be the same bytes.
#   2. Each static binary (x86-64 from step 1, arm64 under qemu-aarch64) in an
#      empty root (tests/static/test_empty_root.sh).
#   3. The tests that run the program end to end (tests/e2e and
#      tests/robustness, from build/) against each static binary.
#   4. The arm64 tarball: its binary is the arm64 one, stripped.
#   scripts/test-static.sh [CMAKE ARGS...]   arguments for the configuration of build/
# Needs root (namespaces, chroot, another user); without it, says so and
# exits 0 having done nothing, or 1 under CI=true, where it must run.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [[ $(id -u) != 0 ]]; then
  why="needs root (namespaces, chroot, a build as another user)"
  [[ ${CI:-} != true ]] || { echo "scripts/test-static.sh: failed: $why" >&2; exit 1; }
  echo "ci-step-skipped: $why"
  exit 0
fi
say() { echo "== test-static: $*" >&2; }
started=$SECONDS
failed=()
step() {  # NAME COMMAND...: runs a step, notes its failure and goes on.
  local name=$1 at=$SECONDS
  shift
  say "$name"
  if "$@"; then say "$name: passed ($((SECONDS - at)) s)"; else say "$name: FAILED ($((SECONDS - at)) s)"; failed+=("$name"); fi
}

scripts/install-deps.sh test static arm64
# The static libcurl for both architectures, cached (and reused by the
# builds below, the one as nobody through a copy).
deps_amd64=$(scripts/static-deps.sh amd64 | tail -n 1)
scripts/static-deps.sh arm64 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-static.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
version=$(sed -n 's/^project(parlora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
tarball=dist/parlora-$version-linux-x86_64.tar.gz

# ---- 1. Reproducible ----------------------------------------------------------
reproducible() {
  git clone -q --no-hardlinks "$repo" "$work/first"
  git clone -q --no-hardlinks "$repo" "$work/second/deeper/folder"
  # The second build's user reaches its clone and a copy of the cached
  # libcurl, and nothing of root's.
  local cache=$work/cache-nobody
  mkdir -p "$cache/static-amd64" "$work/home-nobody"
  cp -a "$deps_amd64" "$cache/static-amd64/"
  chown -R nobody:nogroup "$work/second" "$cache" "$work/home-nobody"
  (umask 022 && cd "$work/first" && PARLORA_CCACHE=0 scripts/package.sh linux-x86_64 >"$work/first.log" 2>&1) ||
    { tail -n 30 "$work/first.log" >&2; return 1; }
  runuser -u nobody -- env -i PATH="$PATH" HOME="$work/home-nobody" PARLORA_CCACHE=0 PARLORA_CACHE_DIR="$cache" \
    TZ=Pacific/Kiritimati bash -c "umask 077 && cd '$work/second/deeper/folder' && scripts/package.sh linux-x86_64" \
    >"$work/second.log" 2>&1 || { tail -n 30 "$work/second.log" >&2; return 1; }
  if ! cmp "$work/first/$tarball" "$work/second/deeper/folder/$tarball"; then
    diff <(tar -tvzf "$work/first/$tarball") <(tar -tvzf "$work/second/deeper/folder/$tarball") | head -n 20 >&2
    return 1
  fi
  echo "the same bytes twice: $(sha256sum <"$work/first/$tarball" | cut -c1-64)  ${tarball#dist/}"
}
step "reproducible x86-64 tarball" reproducible
declare -A binary
binary[amd64]=$work/first/build-static-amd64/src/parlora
[[ -x ${binary[amd64]} ]] || binary[amd64]=$(scripts/build-static.sh amd64 | tail -n 1)

# ---- 2. Empty roots -----------------------------------------------------------
binary[arm64]=$(scripts/build-static.sh arm64 | tail -n 1)
# The build of this machine that the outputs are compared with, and the
# test programs of step 3.
scripts/install-deps.sh test
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$repo")}
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build build --target parlora parlora-sandbox test_e2e test_robustness run_with_silent_resolver
arm64_runs=yes
scripts/arm64-binfmt.sh || arm64_runs=""
for arch in amd64 arm64; do
  if [[ $arch == arm64 && -z $arm64_runs ]]; then
    say "empty root, $arch: cannot run arm64 programs here (see above)"
    failed+=("empty root, $arch")
    continue
  fi
  step "empty root, $arch" tests/static/test_empty_root.sh "${binary[$arch]}" build
  # ---- 3. End to end --------------------------------------------------------------
  # Under qemu, ulimit -v would limit the emulator's own address space.
  exclude=()
  [[ $arch == amd64 ]] || exclude=(-E '^HostileServer\.ABodyBeyondTheMemoryLimit$')
  step "end-to-end tests against the static $arch binary" env PARLORA_TEST_BINARY="${binary[$arch]}" \
    ctest --test-dir build --output-on-failure -j2 -L '^(e2e|robustness)$' "${exclude[@]}"
done

# ---- 4. The arm64 tarball -------------------------------------------------------
# Its binary, stripped by the arm64 toolchain's strip (the host's cannot read it).
arm64_tarball() {
  scripts/package.sh linux-arm64 >"$work/arm64-package.log" 2>&1 || { tail -n 30 "$work/arm64-package.log" >&2; return 1; }
  local what
  what=$(tar -xOzf "dist/parlora-$version-linux-arm64.tar.gz" "parlora-$version-linux-arm64/parlora" | file -)
  echo "$what"
  [[ $what == *"ARM aarch64"*"static-pie linked"*", stripped" ]]
}
step "arm64 tarball" arm64_tarball

say "$((SECONDS - started)) s"
if ((${#failed[@]} > 0)); then
  say "failed: ${failed[*]}"
  exit 1
fi
