#!/usr/bin/env bash
# The x86 Windows suites under Wine's 32-bit loader: the win32 test
# programs and the installer end to end (extract_installer.sh's win32 part);
# with --full also the win32 parts of the other end-to-end scripts and the
# dialog tests of the x86 module. Under qemu these take about 2.3 times the
# x64 time, and all of them would take the default test run past its time
# budget, so the rest waits for `scripts/test.sh --full`. Runs where i386
# programs run, so that on a kernel without them it is started through the
# qemu wrapper, which scripts/test.sh does:
#   bash scripts/with-i386-qemu.sh bash scripts/test-x86.sh [--full]
# Its results join test.sh's ($KAZ_TEST_LOG); started alone it keeps its
# logs in a folder of its own and prints a summary. Exit status 125 when
# Wine cannot start 32-bit programs here.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
lane=x86
alone=
full=
[ "${1:-}" = --full ] && full=1
if [ -z "${KAZ_TEST_LOG:-}" ]; then
  KAZ_TEST_LOG=$(mktemp -d /tmp/kaz-test-x86.XXXXXX)
  alone=1
fi
export KAZ_TEST_LOG
source scripts/test-suites.bash

# A prefix of this run's own, made here, where the 32-bit loader runs.
export KAZ_WINE_READY=
source scripts/wine-env.sh
if [ "$KAZ_WINE32_RUNS" != 1 ]; then
  echo "x86: Wine cannot start 32-bit programs here (run through scripts/with-i386-qemu.sh)"
  exit 125
fi

for prog in $(cat build/win32/test-programs.txt 2>/dev/null); do
  run_gtest "win32/$prog" env KAZ_BUILD="$root/build/win32" "$KAZ_WINE" build/win32/$prog.exe
done
for t in $(windows_e2e_scripts); do
  [ -n "$full" ] || [ "$(basename "$t")" = extract_installer.sh ] || continue
  KAZ_E2E_FLAVOURS=win32 run_e2e "$t" "e2e/$(basename "$t" .sh)/win32"
done
if [ -n "$full" ]; then
  run_gui win32
else
  record skip "x86 e2e and dialogs" 0 "the other win32 end-to-end parts and gui/win32 run with scripts/test.sh --full"
fi

if [ -n "$alone" ]; then
  cut -f1-4 "$KAZ_TEST_LOG/results-x86" | tr '\t' ' '
  ! grep -q '^FAIL' "$KAZ_TEST_LOG/results-x86"
fi
