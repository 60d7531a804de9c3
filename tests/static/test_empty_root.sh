#!/usr/bin/env bash
# The self-contained Linux binary in an empty root: a chroot holding only the
# binary and the few /etc files each case needs, inside a network and mount
# namespace of the test's own, against the sandbox over http and through
# nginx over https, with names from the root's /etc/hosts or from a name
# server (dnsmasq) on loopback listed in the root's /etc/resolv.conf. The
# build of this machine, run against the same sandbox, gives the bytes to
# expect.
#   tests/static/test_empty_root.sh STATIC_BINARY HOST_BUILD_DIR
# HOST_BUILD_DIR holds src/parlora and sandbox/parlora-sandbox built for this
# machine. An arm64 binary runs through binfmt_misc (scripts/arm64-binfmt.sh),
# which opens qemu when it is registered, so nothing of qemu enters the root.
# Needs root (namespaces, chroot) and nginx, openssl and dnsmasq; skipped
# (status 77) without them.
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
  (($# == 2)) || { echo "usage: test_empty_root.sh STATIC_BINARY HOST_BUILD_DIR" >&2; exit 2; }
  binary=$(realpath "$1")
  host=$(realpath "$2")
  for program in "$host/src/parlora" "$host/sandbox/parlora-sandbox" "$binary"; do
    [[ -x $program ]] || { echo "test_empty_root.sh: $program is missing" >&2; exit 2; }
  done
  if [[ $(id -u) != 0 ]]; then
    echo "skipped: needs root (a network and mount namespace of its own, chroot)"
    exit 77
  fi
  for tool in nginx openssl dnsmasq ip unshare chroot; do
    PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
      { echo "skipped: $tool is missing (scripts/install-deps.sh test installs it)"; exit 77; }
  done
  # Nothing made inside reaches the machine: its own loopback, its own
  # mounts. Ports are fixed there (53 for the name server, 443 and 80).
  exec unshare --net --mount --propagation private -- "$0" --inside "$binary" "$host"
fi
binary=$2
host=$3
export PATH=$PATH:/usr/sbin:/sbin
ip link set lo up

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-empty-root.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers and dnsmasq run as nobody: they must reach the folder.
chmod 755 "$work"
cd "$work"

failures=0
passed=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- The sandbox, nginx in front of it with TLS, and a name server ----
token=empty-root-token
PARLORA_SANDBOX_TOKEN=$token "$host/sandbox/parlora-sandbox" --port 80 >sandbox.url 2>sandbox.log &
pids+=($!)
for _ in $(seq 100); do [[ -s sandbox.url ]] && break; sleep 0.1; done
[[ $(head -n 1 sandbox.url) == http://127.0.0.1:80 ]] || { echo "FAIL: the sandbox did not start: $(cat sandbox.log)" >&2; exit 1; }

ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -days 2 -subj /CN=parlora-empty-root-ca -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.pem 2>/dev/null
openssl req "${ec[@]}" -subj /CN=api.test -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:api.test,DNS:dns.test,DNS:hosts.test,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >server.ext
openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile server.ext \
  -out server.pem 2>/dev/null
ca_hash=$(openssl x509 -hash -noout -in ca.pem)
mkdir -p nginx
cat >nginx/nginx.conf <<EOF
daemon off;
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
  server {
    listen 127.0.0.1:443 ssl http2;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    location / { proxy_pass http://127.0.0.1:80; }
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" 2>nginx.err &
pids+=($!)
# dns.test is known to the name server alone; every other name it refuses.
dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll --bind-interfaces \
  --listen-address=127.0.0.1 --port=53 --address=/dns.test/127.0.0.1 --user=nobody --group=nogroup \
  --pid-file="$work/dnsmasq.pid" --log-facility="$work/dnsmasq.log" 2>dnsmasq.err &
pids+=($!)
for _ in $(seq 100); do
  [[ -s nginx/nginx.pid && -s dnsmasq.pid ]] && break
  sleep 0.1
done
[[ -s nginx/nginx.pid ]] || { echo "FAIL: nginx did not start: $(cat nginx.err nginx/error.log)" >&2; exit 1; }
[[ -s dnsmasq.pid ]] || { echo "FAIL: dnsmasq did not start: $(cat dnsmasq.err)" >&2; exit 1; }

# ---- Running the binary in an empty root ----
# fresh: a new root holding only the binary.
fresh() {
  rm -rf root
  mkdir -p root
  cp "$binary" root/parlora
}
# put PATH [CONTENT]: a file in the root (CONTENT on standard input when not given).
put() {
  mkdir -p "root$(dirname "$1")"
  if (($# == 2)); then printf '%s' "$2" >"root$1"; else cat >"root$1"; fi
}
chroot=$(command -v chroot)
# run NAME [VAR=value...] -- ARGS...: the binary in the root, with only the
# variables given; output in NAME.out and NAME.err, the status in $status.
run() {
  local vars=()
  name=$1
  shift
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  status=0
  env -i "${vars[@]}" "$chroot" root /parlora "$@" </dev/null >"$name.out" 2>"$name.err" || status=$?
}
# expect WHAT STATUS [EXPECTED_OUT]: the last run ended with STATUS, and
# printed what the file EXPECTED_OUT holds.
expect() {
  local what=$1 want=$2 same=${3:-}
  if [[ $status != "$want" ]]; then
    fail "$what: status $status, not $want; stderr: $(head -c 600 "$name.err")"
  elif [[ -n $same ]] && ! cmp -s "$same" "$name.out"; then
    fail "$what: the output differs from the Debian build's: $(diff "$same" "$name.out" | head -n 10)"
  else
    passed=$((passed + 1))
  fi
}

api=("PARLORA_TOKEN=$token")
hosts=$'127.0.0.1 api.test hosts.test\n'

# The bytes to expect: the build of this machine, outside the root.
PARLORA_TOKEN=$token "$host/src/parlora" --help >help.expected
PARLORA_TOKEN=$token "$host/src/parlora" accounts --base-url http://127.0.0.1 >accounts.expected
PARLORA_TOKEN=$token "$host/src/parlora" dump --base-url http://127.0.0.1 --out "$work/expected-export" >/dev/null

# ---- Nothing but the binary ----
fresh
run help -- --help
expect help 0 help.expected
run accounts "${api[@]}" -- accounts --base-url http://127.0.0.1
expect accounts 0 accounts.expected
mkdir -p root/out
run dump "${api[@]}" -- dump --base-url http://127.0.0.1 --out /out
expect dump 0
diff -r "$work/expected-export" root/out >dump.diff || fail "dump: the trees differ: $(head -n 20 dump.diff)"

# ---- TLS: the test CA at each distribution's place, one at a time ----
for bundle in /etc/ssl/certs/ca-certificates.crt /etc/pki/tls/certs/ca-bundle.crt /etc/ssl/ca-bundle.pem \
  /etc/pki/tls/cacert.pem /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem /etc/ssl/cert.pem; do
  fresh
  put /etc/hosts "$hosts"
  put "$bundle" <ca.pem
  run "bundle${bundle//\//-}" "${api[@]}" -- accounts --base-url https://api.test
  expect "https with the CA in $bundle" 0 accounts.expected
done
fresh
put /etc/hosts "$hosts"
put "/etc/ssl/certs/$ca_hash.0" <ca.pem
run folder "${api[@]}" -- accounts --base-url https://api.test
expect "https with the CA in the folder /etc/ssl/certs" 0 accounts.expected

fresh
put /etc/hosts "$hosts"
put /ca/mine.pem <ca.pem
run cert-file "${api[@]}" SSL_CERT_FILE=/ca/mine.pem -- accounts --base-url https://api.test
expect "https with SSL_CERT_FILE" 0 accounts.expected
put "/ca/dir/$ca_hash.0" <ca.pem
run cert-dir "${api[@]}" SSL_CERT_DIR=/ca/dir -- accounts --base-url https://api.test
expect "https with SSL_CERT_DIR" 0 accounts.expected

# No CA anywhere: refused, and the error says what to set.
fresh
put /etc/hosts "$hosts"
run no-ca "${api[@]}" -- accounts --base-url https://api.test
expect "https with no CA at all" 1
[[ ! -s no-ca.out ]] || fail "https with no CA: printed $(cat no-ca.out)"
grep -q '^error: SSL peer certificate.*set SSL_CERT_FILE to a PEM file of them or SSL_CERT_DIR to a folder' no-ca.err ||
  fail "https with no CA: the error names no variable: $(cat no-ca.err)"

# An OpenSSL configuration of another system: providers that do not exist
# here, at every place OpenSSL versions look and in OPENSSL_CONF. It stops
# the Debian build's OpenSSL (the control); the static one reads none.
cat >hostile.cnf <<'EOF'
openssl_conf = openssl_init
.include /etc/crypto-policies/back-ends/opensslcnf.config
[openssl_init]
providers = provider_sect
ssl_conf = ssl_sect
[provider_sect]
fips = fips_sect
[fips_sect]
activate = 1
module = /usr/lib64/ossl-modules/fips.so
[ssl_sect]
system_default = system_default_sect
[system_default_sect]
MinProtocol = TLSv9
CipherString = @SECLEVEL=9:NOTHING
EOF
control=0
SSL_CERT_FILE=$work/ca.pem PARLORA_TOKEN=$token "$host/src/parlora" accounts --base-url https://127.0.0.1 \
  >control.out 2>control.err || fail "control: the Debian build over https: $(cat control.err)"
OPENSSL_CONF=$work/hostile.cnf SSL_CERT_FILE=$work/ca.pem PARLORA_TOKEN=$token \
  "$host/src/parlora" accounts --base-url https://127.0.0.1 >control.out 2>control.err || control=$?
((control != 0)) || fail "control: the hostile openssl.cnf does not stop the Debian build"
fresh
put /etc/hosts "$hosts"
put /etc/ssl/certs/ca-certificates.crt <ca.pem
for conf in /usr/lib/ssl/openssl.cnf /etc/ssl/openssl.cnf /etc/pki/tls/openssl.cnf /etc/hostile.cnf; do
  put "$conf" <hostile.cnf
done
run hostile-conf "${api[@]}" OPENSSL_CONF=/etc/hostile.cnf -- accounts --base-url https://api.test
expect "https beside a hostile openssl.cnf and OPENSSL_CONF" 0 accounts.expected

# ---- Names: from the root's /etc/hosts, from its name server, or none ----
resolv=$'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n'
nsswitch=$'hosts: files mdns4_minimal [NOTFOUND=return] dns myhostname\n'
fresh
put /etc/resolv.conf "$resolv"
put /etc/nsswitch.conf "$nsswitch"
put /etc/hosts "$hosts"
put /etc/ssl/certs/ca-certificates.crt <ca.pem
run dns "${api[@]}" -- accounts --base-url https://dns.test
expect "a name from the name server in resolv.conf" 0 accounts.expected
run hosts "${api[@]}" -- accounts --base-url https://hosts.test
expect "a name from /etc/hosts" 0 accounts.expected
run unknown "${api[@]}" -- accounts --base-url https://nowhere.test
expect "a name nobody knows" 1
grep -qx "error: Couldn't resolve host name: Could not resolve host: nowhere.test" unknown.err ||
  fail "a name nobody knows: $(cat unknown.err)"

echo "$passed passed, $failures failed ($(file -b "$binary" | cut -d, -f1-2))"
((failures == 0))
