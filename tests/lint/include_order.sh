#!/usr/bin/env bash
# Finds includes that point up the order of the source folders:
#   support <- platform <- client <- dump <- cli <- main
# A file may include headers of its own folder and of the folders before
# its own, never of one after it (the files directly in src/, main.cpp and
# gen_docs.cpp, stand last as main). A source folder the order does not name
# is reported too, so that a new one gets its place. Prints each finding and
# fails when there is one.
# Usage: tests/lint/include_order.sh SOURCE_DIR
set -euo pipefail
cd "$1"

order="support platform client dump cli main"
found=$(find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
  awk -v order="$order" '
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
    {
      split($0, at, ":"); file = at[1]; line = at[2]
      rel = substr(file, 5)  # after "src/"
      folder = index(rel, "/") ? substr(rel, 1, index(rel, "/") - 1) : "main"
      if (!(folder in rank)) {
        if (!(file in told)) print file ": in a folder outside the order (" order "); give it a place in tests/lint/include_order.sh"
        told[file] = 1
        next
      }
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      if (!index(target, "/")) next
      to = substr(target, 1, index(target, "/") - 1)
      if ((to in rank) && rank[to] > rank[folder]) {
        print file ":" line ": includes \"" target "\" (" to " comes after " folder ")"
      }
    }')
if [[ -n $found ]]; then
  echo "includes that point up the order $order:"
  echo "$found"
  exit 1
fi
echo "include order: every include points down the order $order"
