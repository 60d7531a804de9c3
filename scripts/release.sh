#!/usr/bin/env bash
# Builds every download of a release into a fresh dist/ and prints its path on
# the last line: the self-contained Linux tarballs for x86-64 and arm64, the
# Windows zip, the Debian packages for amd64 and arm64 (scripts/package.sh
# all), SHA256SUMS over all of them, and the bill of materials
# parlora-VERSION.spdx.json (SPDX 2.3: each file's bundled components with
# their versions, licences and Debian source packages).
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(parlora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
rm -rf dist build-package/components
scripts/package.sh all >&2
python3 scripts/sbom.py "$version" "$SOURCE_DATE_EPOCH" dist build-package/components \
  "dist/parlora-$version.spdx.json"
files=$(cd dist && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort)
(cd dist && xargs sha256sum <<<"$files" >SHA256SUMS)
ls -l dist >&2
echo "$PWD/dist"
