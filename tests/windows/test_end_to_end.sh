#!/usr/bin/env bash
# parlora.exe under Wine against the Linux sandbox, and through nginx with
# TLS, all on 127.0.0.1 at ports chosen at run time; the Linux build of the
# tool, run against the same sandbox, gives the bytes to expect.
#   tests/windows/test_end_to_end.sh PARLORA_EXE EXPLORER_EXE -- EMULATOR...
# EXPLORER_EXE is the test launcher named explorer.exe; EMULATOR is the
# command that runs a Windows program (env WINEPREFIX=... wine).
# PARLORA_HOST_BUILD names a Linux build tree holding src/parlora and
# sandbox/parlora-sandbox (scripts/test.sh --windows builds them); without it,
# or without nginx or openssl, the test is skipped (status 77).
set -euo pipefail
exe=$(realpath "$1")
explorer=$(realpath "$2")
[[ $3 == -- ]] || { echo "usage: test_end_to_end.sh PARLORA_EXE EXPLORER_EXE -- EMULATOR..." >&2; exit 2; }
shift 3
emulator=("$@")

host=${PARLORA_HOST_BUILD:-}
linux_tool=$host/src/parlora
sandbox=$host/sandbox/parlora-sandbox
if [[ -z $host || ! -x $linux_tool || ! -x $sandbox ]]; then
  echo "skipped: PARLORA_HOST_BUILD names no Linux build with src/parlora and sandbox/parlora-sandbox" \
    "(scripts/test.sh --windows builds them)"
  exit 77
fi
nginx=$(PATH=$PATH:/usr/sbin command -v nginx || true)
if [[ -z $nginx ]] || ! command -v openssl >/dev/null; then
  echo "skipped: needs nginx and openssl (scripts/install-deps.sh test installs them)"
  exit 77
fi

# Arguments and file names reach Wine as UTF-8. Trust and proxies are only
# what each run below sets.
export LC_ALL=C.UTF-8
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE HTTPS_PROXY https_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-wine-e2e.XXXXXX")
sandbox_pid=""
nginx_started=""
cleanup() {
  [[ -z $nginx_started ]] || "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -s stop 2>/dev/null || true
  [[ -z $sandbox_pid ]] || kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers may run as another user: they must reach the folder.
chmod 755 "$work"
cd "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A free port on 127.0.0.1, as the system hands them out.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Splits `[VAR=value...] -- ARGS...` into the arrays vars and args.
split_at_dashes() {
  vars=()
  while [[ $1 != -- ]]; do
    vars+=("$1")
    shift
  done
  shift
  args=("$@")
}

# Runs parlora.exe under Wine: `win NAME [VAR=value...] -- ARGS...`; its
# output in NAME.out and NAME.err, its status in $status. Standard output
# and error are files here, as when piped in cmd.exe.
runs=()
win() {
  local name=$1
  shift
  split_at_dashes "$@"
  runs+=("$name")
  status=0
  env "${vars[@]}" "${emulator[@]}" "$exe" "${args[@]}" </dev/null >"$name.out" 2>"$name.err" || status=$?
}

# The same with the Linux build: `lin NAME [VAR=value...] -- ARGS...`.
lin() {
  local name=$1
  shift
  split_at_dashes "$@"
  status=0
  env "${vars[@]}" "$linux_tool" "${args[@]}" </dev/null >"$name.out" 2>"$name.err" || status=$?
}

expect_status() {
  local name=$1 want=$2
  [[ $status == "$want" ]] || fail "$name: status $status, not $want; stderr: $(head -c 600 "$name.err")"
}

same_file() {
  cmp -s "$1" "$2" || fail "$1 and $2 differ: $(diff "$1" "$2" | head -n 10)"
}

# ---- The sandbox ----
token=e2e-token
PARLORA_SANDBOX_TOKEN=$token "$sandbox" --port 0 --state "$work/state.json" >sandbox.url 2>sandbox.log &
sandbox_pid=$!
for _ in $(seq 100); do [[ -s sandbox.url ]] && break; sleep 0.1; done
url=$(head -n 1 sandbox.url)
[[ $url == http://127.0.0.1:* ]] || { echo "FAIL: the sandbox did not start: $(cat sandbox.log)" >&2; exit 1; }
api=("PARLORA_TOKEN=$token" "PARLORA_BASE_URL=$url")

# ---- accounts: the same bytes as on Linux ----
lin accounts-linux "${api[@]}" -- accounts
[[ $status == 0 ]] || { echo "FAIL: the Linux build failed: $(cat accounts-linux.err)" >&2; exit 1; }
win accounts "${api[@]}" -- accounts
expect_status accounts 0
same_file accounts-linux.out accounts.out
same_file accounts-linux.err accounts.err

# ---- dump: the tree byte for byte; only the printed path's separator differs ----
lin dump-linux "${api[@]}" -- dump --out linux-export
[[ $status == 0 ]] || { echo "FAIL: the Linux dump failed: $(cat dump-linux.err)" >&2; exit 1; }
win dump "${api[@]}" -- dump --out windows-export
expect_status dump 0
printed=$(cat dump.out)
linux_printed=$(cat dump-linux.out)
[[ $printed == *\\* && $printed != */* ]] || fail "dump: the printed path '$printed' is not joined with \\"
[[ ${printed//\\//} == "${linux_printed/#linux-export/windows-export}" ]] ||
  fail "dump: printed '$printed', Linux printed '$linux_printed'"
same_file dump-linux.err dump.err
if ! diff -r linux-export windows-export >dump.diff; then
  fail "dump: the trees differ: $(head -n 20 dump.diff)"
fi
[[ $(find windows-export -type f | wc -l) -gt 3 ]] || fail "dump: hardly anything exported"

# ---- Names Windows cannot store, and names that differ only in case ----
# Each collection still gets a folder of its own, under a name Windows can
# hold: no device name (CON, NUL, COM1, LPT1, ... with any extension), no
# trailing dot or space. Wine's view of the file system ignores case, as
# Windows does.
for name in CON nul.txt Com1 "LPT9.csv" "Trailing dot." "Trailing space " Leads leads LEADS; do
  win "create-$name" "${api[@]}" -- collections create --name "$name"
  expect_status "create-$name" 0
done
win collections "${api[@]}" -- collections
collections=$(python3 -c 'import json, sys; print(len(json.load(sys.stdin)))' <collections.out)
win hostile-dump "${api[@]}" -- dump --out hostile-export
expect_status hostile-dump 0
folders=$(find hostile-export/*/records -mindepth 1 -maxdepth 1 -type d | wc -l)
[[ $folders == "$collections" ]] || fail "dump: $folders record folders for $collections collections"
while IFS= read -r -d '' path; do
  base=${path##*/}
  stem=${base%%.*}
  if [[ ${stem^^} =~ ^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$ || $base == *[.\ ] ]]; then
    fail "dump: '$path' cannot be stored on Windows"
  fi
done < <(find hostile-export -mindepth 1 -print0)

# ---- send-message with a PNG attachment, a non-ASCII argument and file name ----
# A 1x1 PNG.
picture="Grüße – 写真.png"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\x0f\x04\0\x09\xfb\x03\xfd\xe3U\xf2\x9c\0\0\0\0IEND\xaeB`\x82' >"$picture"
recipient=+6555500101
message="Schöne Grüße – 你好 ✓"
lin send-linux "${api[@]}" -- send-message --recipient "$recipient" --content "$message" --attachment "$picture"
[[ $status == 0 ]] || { echo "FAIL: the Linux send-message failed: $(cat send-linux.err)" >&2; exit 1; }
win send "${api[@]}" -- send-message --recipient "$recipient" --content "$message" --attachment "$work/$picture"
expect_status send 0
# The answers differ only in ids and times. The sandbox's state keeps each
# message: both must be there with the text, the file's name as given, its
# type and its size.
lines_linux=$(wc -l <send-linux.out)
lines_windows=$(wc -l <send.out)
[[ $lines_linux == "$lines_windows" ]] || fail "send-message: $lines_windows lines, Linux printed $lines_linux"
if ! python3 - "$work/state.json" "$message" "$picture" "$(stat -c %s "$picture")" <<'PY'
import json, sys
state, text, name, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
sent = [m for m in json.load(open(state, encoding="utf-8"))["messages"] if m.get("body") == text]
want = {"filename": name, "mimetype": "image/png", "size": size}
got = [m.get("attachment") for m in sent]
if got != [want, want]:
    sys.exit(f"the sandbox holds {got}, not twice {want}")
PY
then
  fail "send-message: the message from Windows differs from the one from Linux"
fi
win missing-picture "${api[@]}" -- send-message --recipient "$recipient" --attachment "$work/fehlt-ü.png"
expect_status missing-picture 1
grep -qF "fehlt-ü.png" missing-picture.err || fail "send-message: the missing file is not named: $(cat missing-picture.err)"

# ---- https through nginx: the CA of SSL_CERT_FILE is trusted, another CA's is not ----
# Three servers, each with a certificate of the one CA: "server" names
# localhost only (DNS), "ip-server" the address 127.0.0.1 (IP), "other-ip"
# the address 127.0.0.2 only.
mkdir -p nginx/logs
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
for ca in ca other-ca; do
  openssl req -x509 "${ec[@]}" -days 2 -subj "/CN=parlora-wine-$ca" -keyout "$ca.key" -out "$ca.pem" 2>/dev/null
done
for cert in server:localhost:DNS:localhost ip-server:parlora-ip:IP:127.0.0.1 other-ip:parlora-other-ip:IP:127.0.0.2; do
  IFS=: read -r name cn san <<<"$cert"
  openssl req "${ec[@]}" -subj "/CN=$cn" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\n' "$san" >"$name.ext"
  openssl x509 -req -days 2 -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -extfile "$name.ext" \
    -out "$name.pem" 2>/dev/null
done
tls_port="" ip_port="" other_ip_port=""
for _ in 1 2 3 4 5; do
  tls_port=$(free_port) ip_port=$(free_port) other_ip_port=$(free_port)
  cat >nginx/nginx.conf <<EOF
daemon on;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  client_max_body_size 64m;
  server {
    listen 127.0.0.1:$tls_port ssl;
    server_name localhost;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    location / { proxy_pass $url; }
  }
  server {
    listen 127.0.0.1:$ip_port ssl;
    ssl_certificate $work/ip-server.pem;
    ssl_certificate_key $work/ip-server.key;
    location / { proxy_pass $url; }
  }
  server {
    listen 127.0.0.1:$other_ip_port ssl;
    ssl_certificate $work/other-ip.pem;
    ssl_certificate_key $work/other-ip.key;
    location / { proxy_pass $url; }
  }
}
EOF
  if "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>nginx.err; then
    nginx_started=yes
    break
  fi
done
[[ -n $nginx_started ]] || { echo "FAIL: nginx did not start: $(cat nginx.err)" >&2; exit 1; }
tls=("PARLORA_TOKEN=$token" "PARLORA_BASE_URL=https://localhost:$tls_port")
win tls-trusted "${tls[@]}" "SSL_CERT_FILE=$work/ca.pem" -- accounts
expect_status tls-trusted 0
same_file accounts-linux.out tls-trusted.out
win tls-other-ca "${tls[@]}" "SSL_CERT_FILE=$work/other-ca.pem" -- accounts
expect_status tls-other-ca 1
[[ ! -s tls-other-ca.out ]] || fail "https with another CA: printed $(cat tls-other-ca.out)"
grep -q '^error: ' tls-other-ca.err || fail "https with another CA: no error message: $(cat tls-other-ca.err)"

# https to an IP address: accepted when the certificate holds that address
# as an IP subjectAltName; refused for another address, and for a
# certificate with DNS names only. The Linux build decides the same.
for case in "ip-same $ip_port 0" "ip-other $other_ip_port 1" "ip-dns-only $tls_port 1"; do
  read -r name port want <<<"$case"
  ip=("PARLORA_TOKEN=$token" "PARLORA_BASE_URL=https://127.0.0.1:$port" "SSL_CERT_FILE=$work/ca.pem")
  lin "$name-linux" "${ip[@]}" -- accounts
  [[ $status == "$want" ]] || fail "$name: the Linux build ended with $status, not $want: $(cat "$name-linux.err")"
  win "$name" "${ip[@]}" -- accounts
  expect_status "$name" "$want"
  if [[ $want == 0 ]]; then
    same_file accounts-linux.out "$name.out"
  else
    [[ ! -s $name.out ]] || fail "$name: printed $(cat "$name.out")"
    grep -q '^error: ' "$name.err" || fail "$name: no error message: $(cat "$name.err")"
  fi
done

# Windows' TLS stack takes no folder of certificates: a clear error, not a
# silent fall-back to the system's store.
win tls-cert-dir "${tls[@]}" "SSL_CERT_DIR=$work" -- accounts
expect_status tls-cert-dir 1
grep -q 'SSL_CERT_DIR' tls-cert-dir.err || fail "SSL_CERT_DIR: the error does not name it: $(cat tls-cert-dir.err)"

# ---- Started from the desktop shell: the message, a 5 s pause, status 1 ----
started=$(date +%s%N)
status=0
"${emulator[@]}" "$explorer" "$exe" accounts </dev/null >explorer.out 2>explorer.err || status=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
runs+=(explorer)
expect_status explorer 1
printf 'This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n' >explorer.want
same_file explorer.want explorer.err
[[ ! -s explorer.out ]] || fail "explorer: printed $(cat explorer.out)"
((elapsed_ms >= 5000)) || fail "explorer: ended after $elapsed_ms ms, before the 5 s pause"

# ---- No CR anywhere ----
for name in "${runs[@]}"; do
  for stream in out err; do
    if grep -q $'\r' "$name.$stream"; then fail "$name: CR in standard ${stream/err/error}"; fi
  done
done
while IFS= read -r -d '' f; do
  if grep -q $'\r' "$f"; then fail "CR in the exported $f"; fi
done < <(find windows-export -type f -print0)

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "parlora.exe under Wine: ${#runs[@]} runs as expected"
