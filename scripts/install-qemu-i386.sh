#!/usr/bin/env bash
# Installs qemu-i386 where this kernel runs no 32-bit (i386) programs, so
# that Wine's 32-bit loader, and with it the x86 Windows programs, can run
# through scripts/with-i386-qemu.sh. Some x86-64 kernels allow 64-bit user
# code only: every i386 ELF program then fails with "Exec format error".
# qemu-user 10 comes from Debian's bookworm-backports suite: bookworm's own
# 7.2 runs Wine too, but then each Wine process takes about two minutes to
# start (it ignores MAP_FIXED_NOREPLACE). Does nothing where 32-bit programs
# run or a qemu-i386 of version 8 or later is present. Needs root (or sudo);
# takes about 20 s.
set -euo pipefail
/usr/lib/wine/wine --version >/dev/null 2>&1 && exit 0
v=$(qemu-i386 --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p' || true)
[ "${v:-0}" -ge 8 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! grep -rqs '^[^#]*bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The mirror apt already uses for bookworm.
  uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  [ -n "$uris" ] || uris=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$uris" ] || uris=http://deb.debian.org/debian
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uris" | $SUDO tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
fi
echo "installing: qemu-user (bookworm-backports), to run the x86 Windows programs" >&2
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
qemu-i386 --version | head -1 >&2
