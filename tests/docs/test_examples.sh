#!/usr/bin/env bash
# Runs every command that the documents show, so that an example cannot go
# stale: the fenced shell blocks of README.md, sandbox/README.md and
# bench/README.md, and the commands of the man pages (their EXAMPLES
# sections and the set-up lines of the completion pages).
#   test_examples.sh SOURCE_DIR BUILD_DIR
#
# A document's blocks run in order, each in a new interactive shell of its
# language (```sh and ```bash in bash, ```zsh in zsh, ```fish in fish), as
# with `set -e`: any failing command fails the block. All blocks of one
# document share a new temporary folder as the current folder and as HOME.
# There `parlora` and `parlora-sandbox` are the built programs, on the PATH
# and as build-release/src/parlora and build-release/sandbox/parlora-sandbox
# (build-release is this build tree), PARLORA_BASE_URL and PARLORA_TOKEN
# name a sandbox started for the run, and the placeholders
# https://your-api-root and PARLORA_TOKEN=... stand for them.
#
# A block whose fence carries a mark after its language is not run, and is
# listed: `root` (it needs root, e.g. it installs into /usr) and `install`
# (it installs packages: the scripts that install what is missing, apt).
# Blocks of other languages (powershell) are not shell blocks and are listed
# too. After a document's blocks ran, each of bash, zsh and fish that had
# blocks there must complete `parlora sch` in a new interactive shell: the
# completion set-up that the document shows works.
set -uo pipefail
shopt -s nullglob
source_dir=$1
build_dir=$2
parlora=$build_dir/src/parlora
sandbox=$build_dir/sandbox/parlora-sandbox
for program in "$parlora" "$sandbox"; do
  [[ -x $program ]] || { echo "FAIL: $program is not built"; exit 1; }
done
for shell in bash zsh fish; do
  command -v "$shell" >/dev/null || { echo "skipped: $shell is not installed (scripts/install-deps.sh test)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-examples.XXXXXX")
sandbox_pid=""
cleanup() {
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

token=example-$RANDOM$RANDOM
PARLORA_SANDBOX_TOKEN=$token "$sandbox" --port 0 >"$work/sandbox.url" 2>"$work/sandbox.log" &
sandbox_pid=$!
for _ in $(seq 100); do [[ -s $work/sandbox.url ]] && break; sleep 0.1; done
url=$(head -n 1 "$work/sandbox.url")
[[ $url == http://127.0.0.1:* ]] || { echo "FAIL: the sandbox did not start"; cat "$work/sandbox.log"; exit 1; }

failures=0 ran=0
not_run=()

# Writes the fenced blocks of a Markdown file (list items' indented ones
# too) into $2/NNN.LANG (the fence's first word), a mark after the language
# into NNN.mark.
markdown_blocks() {
  awk -v dir="$2" '
    /^ *```/ && !inside {
      indent = index($0, "`") - 1
      split(substr($0, indent + 4), words, " ")
      n++; file = sprintf("%s/%03d.%s", dir, n, words[1] == "" ? "text" : words[1])
      printf "" > file
      if (words[2] != "") { print words[2] > (sprintf("%s/%03d.mark", dir, n)) }
      inside = 1; next
    }
    /^ *```/ && inside { close(file); inside = 0; next }
    inside { print substr($0, indent + 1) > file }
  ' "$1"
}

# The same for a man page: the .nf blocks of its EXAMPLES section, which
# run in bash (each also gets an NNN.example file: its commands set up no
# completion), and for the completion pages those of its DESCRIPTION, in
# the language `$3`.
man_blocks() {
  awk -v dir="$2" -v lang="$3" -v all="$4" '
    /^\.SH/ { section = $0; next }
    /^\.nf$/ && section ~ /EXAMPLES/ {
      n++; file = sprintf("%s/%03d.bash", dir, n); printf "" > file
      printf "" > sprintf("%s/%03d.example", dir, n); inside = 1; next
    }
    /^\.nf$/ && all && section ~ /DESCRIPTION/ {
      n++; file = sprintf("%s/%03d.%s", dir, n, lang); printf "" > file; inside = 1; next
    }
    /^\.fi$/ && inside { close(file); inside = 0; next }
    inside {
      line = $0
      gsub(/\\-/, "-", line); gsub(/\\\(dq/, "\"", line); gsub(/\\e/, "\\", line)
      gsub(/\\f[BIRP]/, "", line); gsub(/\\&/, "", line)
      sub(/^\t/, "", line)
      print line > file
    }
  ' "$1"
}

# Runs one block in a new interactive shell; $1 the block file, $2 its language.
run_block() {
  local file=$1 lang=$2 script
  script=$(sed -e "s#https://your-api-root#$url#g" -e "s#PARLORA_TOKEN=\\.\\.\\.#PARLORA_TOKEN=$token#g" "$file")
  case $lang in
    sh|bash) bash -i -e -o pipefail -c "$script" ;;
    zsh) zsh -i -e -o pipefail -c "$script" ;;
    fish) fish -c "$script" ;;
  esac
}

# Whether a new interactive shell completes `parlora sch`.
completes() {
  case $1 in
    bash) bash -i -c '
      declare -F _completion_loader >/dev/null && _completion_loader parlora
      fn=$(complete -p parlora 2>/dev/null | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
      [[ -n $fn ]] || exit 1
      COMP_WORDS=(parlora sch); COMP_CWORD=1; COMP_LINE="parlora sch"; COMP_POINT=${#COMP_LINE}
      "$fn" parlora sch parlora
      printf "%s\n" "${COMPREPLY[@]}"' ;;
    zsh) zsh -i -c '(( ${+_comps[parlora]} )) && autoload +X ${_comps[parlora]} && print schedules' ;;
    fish) fish -c 'complete -C "parlora sch"' ;;
  esac 2>/dev/null | grep -q '^schedules'
}

# Runs the blocks in folder $2, the document $1's, in a new home.
run_document() {
  local name=$1 blocks=$2 home file lang mark out completion=()
  home=$(mktemp -d "$work/home.XXXXXX")
  ln -s "$build_dir" "$home/build-release"
  for file in "$blocks"/*; do
    [[ $file == *.mark || $file == *.example ]] && continue
    lang=${file##*.}
    mark=""
    [[ -f ${file%.*}.mark ]] && mark=$(cat "${file%.*}.mark")
    case $lang in
      sh|bash|zsh|fish) ;;
      text) continue ;;
      *) not_run+=("$name block ${file##*/}: $lang, not a shell that Debian packages"); continue ;;
    esac
    if [[ -n $mark ]]; then
      not_run+=("$name block ${file##*/} ($mark): $(head -n 1 "$file")")
      continue
    fi
    ran=$((ran + 1))
    [[ $lang == sh ]] && lang=bash
    if [[ ! -f ${file%.*}.example ]] && grep -q 'parlora completion' "$file" &&
       [[ " ${completion[*]} " != *" $lang "* ]]; then
      completion+=("$lang")
    fi
    if ! out=$(cd "$home" && HOME=$home PATH="$build_dir/src:$build_dir/sandbox:$PATH" \
               PARLORA_BASE_URL=$url PARLORA_TOKEN=$token run_block "$file" "$lang" 2>&1 </dev/null); then
      failures=$((failures + 1))
      printf 'FAIL: %s block %s (%s):\n%s\n-- output:\n%s\n\n' "$name" "${file##*/}" "$lang" "$(cat "$file")" "$out"
    fi
  done
  # The completion set-up that the document shows works in a new shell.
  for lang in "${completion[@]}"; do
    if ! (cd "$home" && HOME=$home PATH="$build_dir/src:$PATH" completes "$lang" </dev/null); then
      failures=$((failures + 1))
      echo "FAIL: $name: after its blocks, a new $lang does not complete 'parlora sch'"
    fi
  done
}

for doc in README.md sandbox/README.md bench/README.md; do
  blocks=$(mktemp -d "$work/blocks.XXXXXX")
  markdown_blocks "$source_dir/$doc" "$blocks"
  run_document "$doc" "$blocks"
done

pages=("$build_dir"/src/docs/man1/*.1 "$build_dir"/sandbox/man/*.1)
[[ -e ${pages[0]} ]] || { echo "FAIL: no man pages in $build_dir/src/docs/man1"; exit 1; }
for page in "${pages[@]}"; do
  base=${page##*/}
  lang=bash all=0
  case $base in
    *-completion-bash.1) all=1 ;;
    *-completion-zsh.1) lang=zsh all=1 ;;
    *-completion-fish.1) lang=fish all=1 ;;
    *-completion-powershell.1) lang=powershell all=1 ;;
  esac
  blocks=$(mktemp -d "$work/blocks.XXXXXX")
  man_blocks "$page" "$blocks" "$lang" "$all"
  run_document "man page $base" "$blocks"
done

for line in "${not_run[@]}"; do echo "not run: $line"; done
echo "$ran blocks run, $failures failed, ${#not_run[@]} not run"
((failures == 0))
