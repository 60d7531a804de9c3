#!/usr/bin/env bash
# Prints the folder where the project keeps what it builds or makes outside
# any clone (the MinGW libraries, the Wine prefix, the private apt lists):
# PARLORA_CACHE_DIR when set, else parlora/ in the user's cache folder,
# XDG_CACHE_HOME when it is an absolute path (a relative one is ignored, as
# the XDG base directory rules ask), else ~/.cache.
#   scripts/cache-dir.sh
# The one place of this rule: the scripts call it, and so does the MinGW
# toolchain file for the Wine prefix its emulator runs in.
set -euo pipefail
if [ -n "${PARLORA_CACHE_DIR:-}" ]; then
  echo "$PARLORA_CACHE_DIR"
  exit 0
fi
case ${XDG_CACHE_HOME:-} in
  /*) echo "$XDG_CACHE_HOME/parlora" ;;
  *)
    if [ -z "${HOME:-}" ]; then
      echo "cache-dir.sh: neither PARLORA_CACHE_DIR, XDG_CACHE_HOME nor HOME is set" >&2
      exit 1
    fi
    echo "$HOME/.cache/parlora"
    ;;
esac
