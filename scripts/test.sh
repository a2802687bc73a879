#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs every test:
# native, sanitizer, both Windows flavours under Wine, the end-to-end
# scripts, the dialog tests and a short fuzz run. Exits non-zero on any
# failure.
#
# The x86 Windows programs need Wine's 32-bit loader: it runs where the
# kernel runs 32-bit programs, and elsewhere through qemu-i386 inside
# scripts/with-i386-qemu.sh (installed by scripts/install-qemu-i386.sh):
# scripts/test-x86.sh runs the x86 suites there: by default the x86 test
# programs and the installer end to end; `scripts/test.sh --full` adds the
# win32 parts of the other end-to-end scripts and the x86 dialog tests
# (about 15 minutes more under qemu).
#
# The machine's two cores each take a lane: the Linux test programs
# (native, sanitizer), and the Windows ones under Wine with the end-to-end
# scripts and the dialog tests, the x86 suites last. The fuzz smoke runs
# beside them. Every suite keeps its log in the folder named at the end.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$(date +%s)
x86_args=()
case "${1:-}" in
  --full) x86_args=(--full) ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--full]"; exit 2 ;;
esac

bash scripts/install-deps.sh || { echo "dependency installation failed"; exit 1; }
bash scripts/build.sh native asan win64 win32 fuzz || { echo "BUILD FAILED"; exit 1; }

failures=0
total_tests=0
log=$(mktemp -d /tmp/kaz-test.XXXXXX)
summary=()
export KAZ_TEST_LOG=$log
source scripts/test-suites.bash

linux_lane() {
  local lane=linux flavour prog
  for flavour in native asan; do
    for prog in $(cat build/$flavour/test-programs.txt 2>/dev/null); do
      run_gtest "$flavour/$prog" env KAZ_BUILD="$root/build/$flavour" build/$flavour/$prog
    done
  done
}

windows_lane() {
  local lane=windows prog t
  source scripts/wine-env.sh
  for prog in $(cat build/win64/test-programs.txt 2>/dev/null); do
    run_gtest "win64/$prog" env KAZ_BUILD="$root/build/win64" "$KAZ_WINE" build/win64/$prog.exe
  done
  # Each script prints its own checks; the x86 build's parts come below.
  for t in tests/e2e/*.sh; do
    KAZ_E2E_FLAVOURS="native win64" run_e2e "$t" "e2e/$(basename "$t" .sh)"
  done
  run_gui win64
  local begun=$SECONDS
  bash scripts/with-i386-qemu.sh bash scripts/test-x86.sh "${x86_args[@]}"
  local rc=$?
  if [ $rc -eq 125 ]; then
    # The x86 module's dialogs are at least looked at as resources.
    record skip x86 0 "this machine runs no 32-bit programs, neither natively nor through qemu-i386 (built, not run)"
    run_gui win32
  elif [ $rc -ne 0 ]; then
    record FAIL x86 0 "scripts/test-x86.sh ended with $rc"
  fi
  record time x86 0 "$((SECONDS - begun)) s"
}

linux_lane &
linux_pid=$!
windows_lane &
windows_pid=$!

# Fuzz smoke: a short run of every fuzz target from its seed corpus (about
# 18 s each, the eight together under two and a half minutes; long runs are
# scripts/fuzz-campaign.sh's).
for f in build/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  seeds=fuzz/corpus/${name#fuzz_}
  mkdir -p "$log/$name"
  if "$f" -max_total_time=${KAZ_FUZZ_SECONDS:-18} -rss_limit_mb=2048 "$log/$name" $( [ -d "$seeds" ] && echo "$seeds" ) >"$log/$name.log" 2>&1; then
    summary+=("ok    fuzz/$name: $(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$log/$name.log" | tail -1)s")
  else
    failures=$((failures + 1))
    summary+=("FAIL  fuzz/$name")
    tail -40 "$log/$name.log"
  fi
done

wait $linux_pid $windows_pid

# The lanes' results, in lane order.
for lane in linux windows x86; do
  [ -f "$log/results-$lane" ] || continue
  while IFS=$'\t' read -r status label count note; do
    case $status in
      ok)
        total_tests=$((total_tests + count))
        summary+=("ok    $label: $count ${note:+($note)}") ;;
      FAIL)
        total_tests=$((total_tests + count))
        failures=$((failures + 1))
        summary+=("FAIL  $label ($count passed${note:+, $note})") ;;
      skip)
        summary+=("skip  $label: $note") ;;
      time)
        summary+=("time  $label: $note") ;;
    esac
  done <"$log/results-$lane"
done

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
echo "tests passed: $total_tests; failing programs: $failures; time: $(( $(date +%s) - start )) s; logs: $log"
[ $failures -eq 0 ]
