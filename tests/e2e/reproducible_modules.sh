#!/usr/bin/env bash
# Reproducible modules: the same sources in two folders of different names
# and depths, each built in a build folder of its own, give byte-identical
# modules: the Linux console kazsfx and the Windows kazsfx.exe for x64 and
# x86. After a test run the checkout's own builds are one side, so only
# three module targets are built (a few minutes); without them, or with
# KAZ_REPRO_FRESH=1, both sides are built (six builds, about 15 minutes on
# two cores shared with other builds).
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

# build SOURCE FLAVOUR: the flavour's module in SOURCE/out-FLAVOUR. Set
# up as scripts/build.sh sets up the checkout's own build when that build
# is what the module is compared with (tests and benchmarks stay
# configured, only the module is built), else without tests.
build() {
  local src=$1 flavour=$2 options=()
  case $flavour in
    native) options=() ;;
    win64) options=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake") ;;
    win32) options=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake") ;;
  esac
  if [ -n "$against_own" ]; then
    [ $flavour = native ] && options+=(-DKAZ_BENCH=ON)
  else
    options+=(-DKAZ_TESTS=OFF)
  fi
  cmake -S "$src" -B "$src/out-$flavour" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" \
    >"$work/$flavour.log" 2>&1 &&
    cmake --build "$src/out-$flavour" -j "$jobs" --target kazsfx >>"$work/$flavour.log" 2>&1
}

# The PE header's link date (0 when the linker wrote none).
link_date() {
  python3 -c "import struct,sys; b=open(sys.argv[1],'rb').read(); print(struct.unpack_from('<I', b, struct.unpack_from('<I', b, 0x3c)[0] + 8)[0])" "$1"
}

# Where the checkout's modules are built already (as in the test run), they
# are the first build: one more build of each in another folder, three
# builds instead of six. KAZ_REPRO_FRESH=1 builds both copies afresh.
against_own=
first=$work/one/kazsfx
second=$work/second-checkout/deeper/kaz
if [ -z "${KAZ_REPRO_FRESH:-}" ] && [ -f "$root/build/native/kazsfx" ]; then
  against_own=1
  first=$root
else
  copy_sources "$first"
fi
copy_sources "$second"
start=$(date +%s)
for flavour in native win64 win32; do
  module=kazsfx
  [ $flavour = native ] || module=kazsfx.exe
  if [ $flavour != native ] && ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "skip $flavour: no MinGW-w64 compiler"
    continue
  fi
  built=$first/out-$flavour/$module
  if [ -n "$against_own" ]; then
    built=$root/build/$flavour/$module
    [ -f "$built" ] || { echo "skip $flavour: not built in the checkout"; continue; }
  fi
  if { [ -z "$against_own" ] && ! build "$first" $flavour; } || ! build "$second" $flavour; then
    echo "FAIL $flavour: the module did not build"
    tail -20 "$work/$flavour.log"
    failures=$((failures + 1))
    continue
  fi
  check "$flavour: two builds in different folders give the same $module" \
    cmp "$built" "$second/out-$flavour/$module"
  check "$flavour: no build folder's path in $module" \
    bash -c "! grep -q -a -e '$first' -e '$second' '$built'"
  [ $flavour = native ] || check "$flavour: no link date in $module" test "$(link_date "$built")" = 0
done
if [ -n "$against_own" ]; then
  echo "built the modules once more in $(( $(date +%s) - start )) s"
else
  echo "built the modules twice in $(( $(date +%s) - start )) s"
fi
finish
