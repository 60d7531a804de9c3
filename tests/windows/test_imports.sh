#!/usr/bin/env bash
# The DLLs parlora.exe imports, read from its import table, must all be ones
# that every 64-bit Windows (Vista and later) ships in System32; anything
# else (libstdc++-6, libgcc_s, libwinpthread-1, libcurl, zlib1, a CRT of one
# Visual Studio version) would have to travel with the program.
#   tests/windows/test_imports.sh PARLORA_EXE
# The list is what the static build really needs, nothing more:
#   KERNEL32  files, processes, the console, the process snapshot
#   ADVAPI32  curl's Schannel code (and random numbers through it)
#   BCRYPT    random bytes (curl and the tool)
#   CRYPT32   certificate stores and the PEM bundle of SSL_CERT_FILE
#   WS2_32    sockets
#   SHELL32   CommandLineToArgvW: the wide command line as arguments
#   msvcrt    the C runtime MinGW-w64 builds on, part of Windows itself
# (curl loads secur32.dll itself when it first needs TLS, so it shows up
# in no import table.)
set -euo pipefail
exe=${1:?usage: test_imports.sh PARLORA_EXE}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
allowed=" advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll shell32.dll ws2_32.dll "

mapfile -t imports < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | sort -fu)
echo "parlora.exe imports: ${imports[*]}"
if [[ " ${imports[*],,} " != *" kernel32.dll "* ]]; then
  echo "no import of KERNEL32.dll: the import table was not read" >&2
  exit 1
fi
status=0
for dll in "${imports[@]}"; do
  if [[ $allowed != *" ${dll,,} "* ]]; then
    echo "not a DLL every Windows has: $dll" >&2
    status=1
  fi
done
exit "$status"
