#!/usr/bin/env bash
# Reproducible modules: the same sources copied into two folders of
# different names and depths, each built in a build folder of its own, give
# byte-identical modules: the Linux console kazsfx and the Windows
# kazsfx.exe for x64 and x86. Only the three module targets are built (no
# tests, no kaz): six builds of the core, about 15 minutes on two cores
# shared with other builds.
# Prints "ok <check>" per passing check; exits non-zero on any failure.
set -u
root=${KAZ_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
jobs=${KAZ_JOBS:-2}
work=$(mktemp -d /tmp/kaz-e2e-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=lib/checks.bash
source "$(dirname "$0")/lib/checks.bash"

# The checkout's files as they are now, without what builds wrote.
copy_sources() {
  mkdir -p "$1"
  tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
}

# build SOURCE FLAVOUR: the flavour's module in SOURCE/out-FLAVOUR.
build() {
  local src=$1 flavour=$2 options=()
  case $flavour in
    native) options=() ;;
    win64) options=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake") ;;
    win32) options=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake") ;;
  esac
  cmake -S "$src" -B "$src/out-$flavour" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAZ_TESTS=OFF "${options[@]}" \
    >"$work/$flavour.log" 2>&1 &&
    cmake --build "$src/out-$flavour" -j "$jobs" --target kazsfx >>"$work/$flavour.log" 2>&1
}

# The PE header's link date (0 when the linker wrote none).
link_date() {
  python3 -c "import struct,sys; b=open(sys.argv[1],'rb').read(); print(struct.unpack_from('<I', b, struct.unpack_from('<I', b, 0x3c)[0] + 8)[0])" "$1"
}

first=$work/one/kazsfx
second=$work/second-checkout/deeper/kaz
copy_sources "$first"
copy_sources "$second"
start=$(date +%s)
for flavour in native win64 win32; do
  module=kazsfx
  [ $flavour = native ] || module=kazsfx.exe
  if [ $flavour != native ] && ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "skip $flavour: no MinGW-w64 compiler"
    continue
  fi
  if ! build "$first" $flavour || ! build "$second" $flavour; then
    echo "FAIL $flavour: the module did not build"
    tail -20 "$work/$flavour.log"
    failures=$((failures + 1))
    continue
  fi
  check "$flavour: two builds in different folders give the same $module" \
    cmp "$first/out-$flavour/$module" "$second/out-$flavour/$module"
  check "$flavour: no build folder's path in $module" \
    bash -c "! grep -q -a -e '$first' -e '$second' '$first/out-$flavour/$module'"
  [ $flavour = native ] || check "$flavour: no link date in $module" test "$(link_date "$first/out-$flavour/$module")" = 0
done
echo "built the modules twice in $(( $(date +%s) - start )) s"
finish
