#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12.
# Idempotent: when everything is present it prints nothing and exits 0.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(cmake ninja-build g++ make pkg-config googletest libgtest-dev libbenchmark-dev
      g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
      wine wine64 xvfb xdotool imagemagick
      clang libclang-rt-14-dev
      zlib1g-dev libssl-dev libdeflate-dev libbz2-dev liblzma-dev gzip xz-utils zstd tar coreutils
      osslsigncode openssl)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done

i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then i386=1; fi
have wine32:i386 || { need+=("wine32:i386"); }

if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if [ $i386 -eq 1 ]; then $SUDO dpkg --add-architecture i386; fi
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# Where the kernel runs no 32-bit programs, the x86 Windows programs run
# through qemu-i386 (scripts/with-i386-qemu.sh); nothing to do elsewhere.
bash "$(dirname "$0")/install-qemu-i386.sh"
