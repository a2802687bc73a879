#!/usr/bin/env bash
# with-i386-qemu.sh COMMAND [ARGUMENT...]: runs the command where i386
# programs run. On a kernel that runs them it simply runs it. Elsewhere it
# runs it in a private user and mount namespace whose own binfmt_misc hands
# every i386 ELF program to qemu-i386 (Linux 6.7 and later give each user
# namespace its own binfmt_misc: nothing outside sees the entry, nothing
# needs undoing). Inside, /usr/lib/wine/wine runs, so Wine starts 32-bit
# Windows programs.
# Create the Wine prefix INSIDE (source scripts/wine-env.sh there): a prefix
# made outside has an empty syswow64, and 32-bit programs then fail with
# "could not load kernel32.dll". scripts/install-qemu-i386.sh installs qemu.
# Exit status 125 when i386 programs cannot be run here at all.
set -euo pipefail
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  exec "$@"
fi
QEMU_I386=$(command -v qemu-i386) || { echo "qemu-i386 missing: run scripts/install-qemu-i386.sh" >&2; exit 125; }
export QEMU_I386
# The flags: M (match by magic bytes) on the i386 ELF header, F (the
# interpreter opened now, usable from any mount namespace).
exec unshare --user --map-root-user --mount --fork -- bash -c '
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || {
  echo "this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 or later does)" >&2
  exit 125
}
printf "%s" ":i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$QEMU_I386:F" \
  >/proc/sys/fs/binfmt_misc/register
exec "$@"' x "$@"
