#!/usr/bin/env bash
# Runs shellcheck on the project's shell scripts: scripts/*.sh, bench/*.sh,
# .ci/run, every *.sh under tests/, and the bash completion script that the
# program prints (its template, whose @NAME@ words the program replaces). When
# the shellcheck command is not installed it exits with 77, which CTest counts
# as a skip.
# Usage: tests/lint/shellcheck.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! command -v shellcheck >/dev/null 2>&1; then
  echo "skipped: shellcheck is not installed (scripts/install-deps.sh test installs it)"
  exit 77
fi
files=(scripts/*.sh bench/*.sh .ci/run)
while IFS= read -r -d '' f; do
  files+=("$f")
done < <(find tests -name '*.sh' -print0 | sort -z)
shellcheck "${files[@]}"
# The completion script has no "#!" line: bash sources it. SC2088: it looks
# for a literal "~/" on purpose, as the words bash hands to a completion
# function keep a typed tilde unexpanded.
shellcheck --shell=bash --exclude=SC2088 src/cli/completion/template.bash
echo "shellcheck: $((${#files[@]} + 1)) scripts clean"
