#!/usr/bin/env bash
# Builds the Debian packages from a configured build tree, unpacks each into a
# temporary root and uses what it installs: parlora --help, every man page
# rendered without a groff warning, the bash completion loaded in a real bash,
# one request to a sandbox on loopback, and lintian without errors. A cross
# build's packages carry its architecture and run here through binfmt (qemu);
# their request goes to PARLORA_HOST_SANDBOX, a sandbox built for this machine,
# when that is set, else to the package's own sandbox.
#   test_package.sh BUILD_DIR PACKAGE...   (the packages the tree is configured to make)
set -euo pipefail
build=$1
shift
expected=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-package.XXXXXX")
sandbox_pid=""
trap '[[ -z $sandbox_pid ]] || kill "$sandbox_pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The Debian architecture the tree builds for, and what file(1) calls it.
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=${arch:-$(dpkg --print-architecture)}
case $arch in
  amd64) machine=x86-64 ;;
  arm64) machine=aarch64 ;;
  *) machine="" ;;
esac

cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/cpack/*.deb)
names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
[[ $(printf '%s\n' "${names[@]}" | sort) == $(printf '%s\n' "${expected[@]}" | sort) ]] || fail "expected packages ${expected[*]}, got ${names[*]}"

for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  echo "== $name: $(dpkg-deb -f "$deb" Version), Depends: $(dpkg-deb -f "$deb" Depends)"
  for field in Section Priority Description Maintainer; do
    [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "$name has no $field"
  done
  [[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "$name: Depends not computed"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "$name is for $(dpkg-deb -f "$deb" Architecture), not $arch"
  root="$work/root-$name"
  dpkg-deb -x "$deb" "$root"
  [[ -s $root/usr/share/doc/$name/copyright ]] || fail "$name has no copyright file"
  if [[ $name == parlora ]]; then
    zcat "$root/usr/share/doc/parlora/README.md.gz" | head -n 1 | grep -qx '# parlora' || fail "parlora has no README.md.gz"
  fi

  pages=("$root"/usr/share/man/man1/*.1.gz)
  [[ -e ${pages[0]} ]] || fail "$name has no man page"
  for page in "${pages[@]}"; do
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "${page##*/}: $warnings"
    MANWIDTH=80 man -l "$page" 2>&1 >/dev/null | grep . && fail "man -l ${page##*/} complained"
  done
  echo "   ${#pages[@]} man page(s) render cleanly"

  if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors on $name"
  fi
done

root="$work/root-parlora"
if [[ -n $machine ]]; then
  file -b "$root/usr/bin/parlora" | grep -q "$machine" || fail "parlora is not an $arch program: $(file -b "$root/usr/bin/parlora")"
fi
"$root/usr/bin/parlora" --help | grep -q '^Usage:' || fail "parlora --help"
"$root/usr/bin/parlora" accounts --help >/dev/null || fail "parlora accounts --help"
[[ -s $root/usr/share/man/man1/parlora.1.gz ]] || fail "no parlora.1"
[[ -s $root/usr/share/man/man1/parlora-accounts.1.gz ]] || fail "no parlora-accounts.1"
[[ -s $root/usr/share/zsh/vendor-completions/_parlora ]] || fail "no zsh completion"
[[ -s $root/usr/share/fish/vendor_completions.d/parlora.fish ]] || fail "no fish completion"

# The installed bash completion, loaded in a real bash, completes a command
# word through the installed binary.
completion=$root/usr/share/bash-completion/completions/parlora
[[ -s $completion ]] || fail "no bash completion"
reply=$(PATH="$root/usr/bin:$PATH" HOME="$work" bash --norc --noprofile -c '
  [[ -r /usr/share/bash-completion/bash_completion ]] && source /usr/share/bash-completion/bash_completion
  source "$1"
  fn=$(complete -p parlora | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
  COMP_WORDS=(parlora acc); COMP_CWORD=1; COMP_LINE="parlora acc"; COMP_POINT=${#COMP_LINE}
  "$fn" parlora acc parlora
  printf "%s\n" "${COMPREPLY[@]}"' bash "$completion")
grep -qx 'accounts' <<<"$reply" || fail "bash completion of 'parlora acc' gave: $reply"
echo "bash completion: parlora acc -> $reply"

if [[ -d $work/root-parlora-sandbox ]]; then
  "$work/root-parlora-sandbox/usr/bin/parlora-sandbox" --help | grep -q 'parlora-sandbox' ||
    fail "parlora-sandbox --help"
fi

# One request from the installed tool to a sandbox on a free loopback port.
sandbox=${PARLORA_HOST_SANDBOX:-$work/root-parlora-sandbox/usr/bin/parlora-sandbox}
if [[ -x $sandbox ]]; then
  PARLORA_SANDBOX_TOKEN=package-test "$sandbox" --port 0 >"$work/sandbox.url" 2>"$work/sandbox.log" &
  sandbox_pid=$!
  for _ in $(seq 300); do
    [[ -s $work/sandbox.url ]] && break
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  url=$(head -n 1 "$work/sandbox.url")
  [[ $url == http://127.0.0.1:* ]] || fail "the sandbox $sandbox did not start: $(cat "$work/sandbox.log")"
  accounts=$(PARLORA_BASE_URL=$url PARLORA_TOKEN=package-test timeout 120 "$root/usr/bin/parlora" accounts) ||
    fail "parlora accounts against $url"
  grep -q '"phone_number"' <<<"$accounts" || fail "parlora accounts gave: $accounts"
  echo "parlora accounts against ${sandbox/#$work/<package>}: $(grep -c '"phone_number"' <<<"$accounts") account(s)"
fi
echo "ok"
