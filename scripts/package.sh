#!/usr/bin/env bash
# Builds the Debian packages parlora and parlora-sandbox into dist/ from the
# Release tree build-release/ that the demo uses too (scripts/build-release.sh:
# Debian's hardening flags), then lists their files and runs lintian, which
# must report no error.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build="build-release"
PARLORA_WITH_PACKAGING=1 scripts/install-deps.sh
scripts/build-release.sh
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
mkdir -p dist
for deb in "$build"/cpack/*.deb; do
  cp "$deb" dist/
  echo "dist/${deb##*/}"
  dpkg-deb -c "$deb" | awk '{print "  " $6}'
done
if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$build"/cpack/*.deb
fi
