#!/usr/bin/env bash
# Makes the kernel hand arm64 programs to qemu-aarch64 (binfmt_misc), so that
# an arm64 program started by another one runs: the arm64 tests start the
# tool, the sandbox and shells' children that way. Registering needs root;
# without it, or when the kernel refuses, this says why and exits 1.
#   scripts/arm64-binfmt.sh
set -euo pipefail

entry=/proc/sys/fs/binfmt_misc/qemu-aarch64
enabled() { [[ -r $entry ]] && grep -qx enabled "$entry"; }
enabled && exit 0

why="arm64 programs cannot start here: binfmt_misc has no enabled qemu-aarch64 entry"
if [[ $(id -u) != 0 ]]; then
  echo "$why, and registering one needs root (qemu-user-static, binfmt-support, binfmt_misc mounted)" >&2
  exit 1
fi
if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
    { echo "$why, and binfmt_misc cannot be mounted here" >&2; exit 1; }
fi
# The entry qemu-user-static left with binfmt-support: qemu's static build,
# opened at registration (flag F), so it runs in any mount namespace too.
if [[ -e $entry ]]; then
  echo 1 >"$entry"  # registered, but switched off
else
  update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
fi
enabled || { echo "$why, and update-binfmts --enable qemu-aarch64 did not register it" >&2; exit 1; }
