#!/usr/bin/env bash
# The main job in one command, on a fresh Debian machine and without any account:
# installs what is missing, builds a release, starts parlora-sandbox (a local stand-in
# of the Parlora REST API with a demo company) on a free loopback port with a random
# token, tours the tool against it, exports the company with `dump`, shows the exported
# tree, and stops the sandbox.
#   scripts/demo.sh                      build in build-release/, export into out/demo/
#   PARLORA_DEMO_OUT=/tmp/x scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="build-release"
out=${PARLORA_DEMO_OUT:-out/demo}

bold="" cyan="" plain=""
if [[ -t 2 ]]; then bold=$'\033[1m' cyan=$'\033[36m' plain=$'\033[0m'; fi
step() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain" >&2; }

# One plain sentence before a step: what it does and how to read its result.
explain() { printf '\n%s\n' "$*" >&2; }

# Prints a command line as it would be typed (on stderr, so that pipes take only the
# command's own output).
say() { printf '\n%s$ %s%s\n' "$cyan" "$*" "$plain" >&2; }

# Prints a command the way it would be typed, then runs it.
show() {
  local line="" arg
  for arg in "$@"; do
    if [[ $arg =~ ^[A-Za-z0-9_./:=+@%-]+$ ]]; then
      line+=" $arg"
    else
      line+=" '${arg//\'/\'\\\'\'}'"
    fi
  done
  say "${line# }"
  "$@"
}

step "Installing what is missing, building (Release) in $build/"
scripts/build-release.sh parlora parlora-sandbox
export PATH="$root/$build/src:$root/$build/sandbox:$PATH"

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-demo.XXXXXX")
sandbox_pid=""
stop_sandbox() {
  local status=$?
  if [[ -n $sandbox_pid ]] && kill -0 "$sandbox_pid" 2>/dev/null; then
    kill -TERM "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
    echo "sandbox stopped"
  fi
  if ((status != 0)) && [[ -s $work/sandbox.log ]]; then
    echo "last requests seen by the sandbox:" >&2
    tail -n 5 "$work/sandbox.log" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop_sandbox EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "Starting the sandbox on a free loopback port"
# A fresh random token for this run; it travels in the environment, never on a command line.
token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
PARLORA_SANDBOX_TOKEN=$token parlora-sandbox --port 0 --log >"$work/sandbox.url" 2>"$work/sandbox.log" &
sandbox_pid=$!
for _ in $(seq 100); do
  [[ -s $work/sandbox.url ]] && break
  kill -0 "$sandbox_pid" 2>/dev/null || { cat "$work/sandbox.log" >&2; exit 1; }
  sleep 0.1
done
base_url=$(head -n 1 "$work/sandbox.url")
[[ $base_url == http://* ]] || { echo "the sandbox did not start" >&2; exit 1; }
export PARLORA_BASE_URL=$base_url PARLORA_TOKEN=$token
for _ in $(seq 50); do
  parlora profile >/dev/null 2>&1 && break
  sleep 0.1
done
echo "sandbox at $base_url"
echo "(this script gives parlora the sandbox's URL and token in PARLORA_BASE_URL and PARLORA_TOKEN;"
echo " they are set inside the script only, not in your shell)"

step "A short tour"
explain "The company's WhatsApp accounts: one JSON object per account, with its phone number and online schedule."
show parlora accounts
explain "The three newest chats; --pagesize asks the service for a smaller page (at most 100 items come back)."
show parlora chats --pagesize 3

# A tiny PNG (one coffee-brown pixel), made here so that the demo needs no files.
printf '\211\120\116\107\015\012\032\012\000\000\000\015\111\110\104\122\000\000\000\001\000\000\000\001\010\002\000\000\000\220\167\123\336\000\000\000\014\111\104\101\124\170\332\143\310\367\063\007\000\002\044\000\365\225\177\015\031\000\000\000\000\111\105\116\104\256\102\140\202' \
  >"$work/latte.png"
explain 'Send a message with an image now: "mode": "now" in the answer means it was sent, and "deliveries" lists each recipient.'
show parlora send-message --recipient +6555510001 --content "Today's latte art, on the house tomorrow!" \
  --attachment "$work/latte.png"

explain 'Create a data collection whose JSON Schema every record must satisfy; the answer is the new collection with its "id".'
show parlora collections create --name "Tasting Notes" --description "Cupping scores per origin" \
  --schema '{"type":"object","properties":{"origin":{"type":"string"},"score":{"type":"number"}},"required":["origin","score"]}' \
  | tee "$work/collection.json"
collection=$(sed -n 's/^  "id": "\(.*\)",$/\1/p' "$work/collection.json" | head -n 1)
explain 'Add a record to that collection; the answer is the stored record, its "data" checked against the schema.'
show parlora records create --collection "$collection" --name guji-washed --title "Ethiopia Guji, washed" \
  --data '{"origin":"Ethiopia","score":88.5}'

timezone=UTC
[[ -e /usr/share/zoneinfo/Asia/Singapore ]] && timezone=Asia/Singapore
explain 'Schedule a weekly message instead of sending it: "mode": "recurring" means a schedule was created, and nothing is sent yet.'
show parlora send-message --recipient +6555510002 --content "Your weekly beans are ready for pickup." \
  --repeat weekly --time 08:00 --timezone "$timezone"

step "Exporting the company with dump"
mkdir -p "$out"
explain "Export the whole company into a new folder under $out/; dump prints the folder's path (warnings, if any, go to standard error)."
show parlora dump --out "$out" | tee "$work/dump.txt"
export_dir=$(tail -n 1 "$work/dump.txt")

step "The exported tree"
explain "Every file of the export: the company file, one folder per agent, one per data collection, one file per account."
say "find $export_dir -type f | sort"
find "$export_dir" -type f | sort
explain "The company file holds the settings and the profile, in YAML."
show cat "$export_dir/company.yml"
explain 'The records of the new collection as a CSV table: one row per record, one column per member of the record; the record'"'"'s "data" is one column of JSON text.'
show cat "$export_dir/records/Tasting_Notes/Tasting_Notes_items.csv"

step "Done"
echo "The export stays in $export_dir."
echo "The programs are in $build/src/parlora and $build/sandbox/parlora-sandbox."
echo "To use a real account, set PARLORA_TOKEN (and PARLORA_BASE_URL if needed) in your shell (see README.md)."
