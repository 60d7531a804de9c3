#!/usr/bin/env bash
# parlora.exe carries its application manifest: in its resource section, as
# resource 1 of type 24 (RT_MANIFEST), declaring long paths and UTF-8 as
# the ANSI code page.
#   tests/windows/test_manifest.sh PARLORA_EXE
set -euo pipefail
exe=${1:?usage: test_manifest.sh PARLORA_EXE}
windres=${WINDRES:-x86_64-w64-mingw32-windres}

# windres reads the resources back out of the program as a script: the
# manifest shows as "1 24" followed by its bytes, quoted piece by piece.
resources=$("$windres" -i "$exe" -O rc 2>&1) || { echo "windres cannot read $exe: $resources" >&2; exit 1; }
manifest=$(awk '/^1 24/ { on = 1; next } on && /^END/ { exit } on' <<<"$resources" |
  sed -n 's/^[^"]*"\(.*\)"[^"]*$/\1/p' | sed 's/\\r//g; s/\\n//g; s/""/"/g' | tr -d '\n')
status=0
for want in '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
            '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'; do
  if [[ $manifest != *"$want"* ]]; then
    echo "the manifest (resource 1 of type 24) lacks $want" >&2
    status=1
  fi
done
((status == 0)) && echo "parlora.exe manifest: long paths, UTF-8 code page"
exit "$status"
