#!/usr/bin/env bash
# Gets Wine ready for the Windows build's programs and checks the cached
# libraries with it: the project's own prefix (made on first use), a
# persistent wineserver so that each start takes a fraction of a second, and
# a small static MinGW program linked with the cached libcurl that makes one
# http request to a server on loopback.
#   scripts/wine-check.sh [DEPS_DIR]     (default: what scripts/windows-deps.sh prints)
# The settings a run under Wine needs are the ones the toolchain file gives
# its emulator: WINEPREFIX=wine/ in the folder scripts/cache-dir.sh names,
# WINEDEBUG=-all, WINEDLLOVERRIDES="mscoree,mshtml=".
set -euo pipefail
cd "$(dirname "$0")/.."

deps=${1:-$(scripts/windows-deps.sh | tail -n 1)}
WINEPREFIX=$(scripts/cache-dir.sh)/wine
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"

started=$SECONDS
# Wine's servers outlive the programs that start them: none of them may keep
# a pipe of the caller's open, or a caller reading it never sees its end.
# Stays until the machine stops or `wineserver -k`.
wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one runs already
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "wine-check: making the Wine prefix $WINEPREFIX" >&2
fi
# Makes the prefix when missing and starts Wine's services.
wineboot --init </dev/null >/dev/null 2>&1 || true
echo "wine-check: prefix ready in $((SECONDS - started)) s" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/parlora-wine-check.XXXXXX")
server_pid=""
trap '[[ -z $server_pid ]] || kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

cat >"$work/fetch.c" <<'EOF'
#include <curl/curl.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

static size_t sink(char* data, size_t size, size_t n, void* out) {
  return fwrite(data, size, n, (FILE*)out);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* The body's bytes as they came: no CR added before each LF. */
  _setmode(_fileno(stdout), _O_BINARY);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, stdout);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  fprintf(stderr, "%s; status %ld; %s\n", curl_easy_strerror(rc), status, curl_version());
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return rc == CURLE_OK && status == 200 ? 0 : 1;
}
EOF
x86_64-w64-mingw32-gcc-posix -O2 -DCURL_STATICLIB -I"$deps/include" "$work/fetch.c" -o "$work/fetch.exe" \
  -static -L"$deps/lib" -lcurl -lz -lws2_32 -lcrypt32 -lbcrypt -ladvapi32 -lsecur32 -lwinmm
imports=$(x86_64-w64-mingw32-objdump -p "$work/fetch.exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
echo "wine-check: fetch.exe imports $imports" >&2

mkdir "$work/www"
echo "hello from loopback" >"$work/www/hello.txt"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/www" 0 >"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { cat "$work/server.log" >&2; echo "wine-check: no loopback server" >&2; exit 1; }

started=$SECONDS
timeout 120 wine "$work/fetch.exe" "http://127.0.0.1:$port/hello.txt" </dev/null >"$work/body" 2>"$work/fetch.err" ||
  { cat "$work/fetch.err" >&2; echo "wine-check: the request under Wine failed" >&2; exit 1; }
cat "$work/fetch.err" >&2
body=$(cat "$work/body")
[[ $body == "hello from loopback" ]] || { echo "wine-check: got '$body'" >&2; exit 1; }
echo "wine-check: ok, static libcurl under Wine fetched http://127.0.0.1:$port/hello.txt in $((SECONDS - started)) s"
