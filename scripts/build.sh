#!/usr/bin/env bash
# Configures and builds the given flavours (default: all) in build/<flavour>.
#   native  Linux g++ -O2: kazsfx, kaz, tests, benchmarks
#   asan    Linux with AddressSanitizer + UndefinedBehaviorSanitizer: tests
#   win64   x86_64-w64-mingw32: kaz.exe and tests (run under Wine)
#   win32   i686-w64-mingw32: the same for 32-bit Windows
#   fuzz    clang libFuzzer targets
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavours=("$@")
[ ${#flavours[@]} -gt 0 ] || flavours=(native asan win64 win32 fuzz)
jobs=${KAZ_JOBS:-$(nproc)}

configure() {
  local flavour=$1 dir=$root/build/$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

for f in "${flavours[@]}"; do
  case $f in
    native) configure native -DCMAKE_BUILD_TYPE=Release -DKAZ_BENCH=ON ;;
    asan)   configure asan -DCMAKE_BUILD_TYPE=Debug -DKAZ_SANITIZE=ON ;;
    win64)  configure win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" ;;
    win32)  configure win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" ;;
    fuzz)   configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAZ_FUZZ=ON -DKAZ_TESTS=OFF \
              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ ;;
    *) echo "unknown flavour: $f" >&2; exit 2 ;;
  esac
  echo "== build $f" >&2
  logf=$root/build/$f/build.log
  if ! cmake --build "$root/build/$f" -j "$jobs" >"$logf" 2>&1; then
    grep -E -A5 'error|FAILED' "$logf" | head -80 >&2
    echo "build of $f failed (full log: $logf)" >&2
    exit 1
  fi
  grep -E 'warning:' "$logf" | sort -u | head -20 >&2 || true
  grep -oE 'module size: .*' "$logf" >&2 || true
done
