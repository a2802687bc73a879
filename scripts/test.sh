#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs every test:
# native, sanitizer, both Windows flavours under Wine, the end-to-end
# scripts and a short fuzz run. Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$(date +%s)

bash scripts/install-deps.sh || { echo "dependency installation failed"; exit 1; }
bash scripts/build.sh native asan win64 win32 fuzz || { echo "BUILD FAILED"; exit 1; }

failures=0
total_tests=0
log=$(mktemp -d /tmp/kaz-test.XXXXXX)
summary=()

# Runs one GoogleTest program; $1 label, rest the command.
run_gtest() {
  local label=$1; shift
  local out=$log/$(echo "$label" | tr '/ ' '__').log
  "$@" >"$out" 2>&1
  local rc=$?
  local passed
  passed=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$out" | grep -oE '[0-9]+' | head -1)
  passed=${passed:-0}
  total_tests=$((total_tests + passed))
  if [ $rc -ne 0 ]; then
    failures=$((failures + 1))
    summary+=("FAIL  $label (exit $rc, $passed passed)")
    grep -E '^\[  FAILED  \]|Failure|ERROR|Sanitizer' "$out" | head -40
  else
    summary+=("ok    $label: $passed tests")
  fi
  grep -E '^\[==========\]|^\[  PASSED  \]|^\[  FAILED  \] [0-9]+ test' "$out" | sed "s|^|  $label: |"
}

for flavour in native asan; do
  for prog in $(cat build/$flavour/test-programs.txt 2>/dev/null); do
    run_gtest "$flavour/$prog" env KAZ_BUILD="$root/build/$flavour" build/$flavour/$prog
  done
done

source scripts/wine-env.sh
for flavour in win64 win32; do
  if [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ]; then
    summary+=("skip  win32: this kernel runs no 32-bit programs, so Wine cannot start 32-bit Windows programs here (built, not run)")
    continue
  fi
  for prog in $(cat build/$flavour/test-programs.txt 2>/dev/null); do
    run_gtest "$flavour/$prog" env KAZ_BUILD="$root/build/$flavour" "$KAZ_WINE" build/$flavour/$prog.exe
  done
done

# End-to-end scripts: each prints its own checks and exits non-zero on failure.
for t in tests/e2e/*.sh; do
  [ -f "$t" ] || continue
  name=$(basename "$t" .sh)
  out=$log/e2e_$name.log
  if KAZ_ROOT="$root" bash "$t" >"$out" 2>&1; then
    n=$(grep -c '^ok ' "$out")
    total_tests=$((total_tests + n))
    summary+=("ok    e2e/$name: $n checks")
  else
    failures=$((failures + 1))
    summary+=("FAIL  e2e/$name")
    tail -30 "$out"
  fi
done

# The Windows module's dialogs under Wine + Xvfb, driven by tests/gui's
# driver; its own display and a fresh prefix. Pictures: build/gui-shots/.
out=$log/gui.log
if KAZ_ROOT="$root" bash tests/gui/run.sh >"$out" 2>&1; then
  n=$(grep -c '^ok ' "$out")
  total_tests=$((total_tests + n))
  summary+=("ok    gui: $n checks$(grep -q '^skip ' "$out" && echo "; $(grep '^skip ' "$out" | tr '\n' ' ')")")
else
  failures=$((failures + 1))
  summary+=("FAIL  gui")
  grep -E '^FAIL|^  ' "$out" | head -40
fi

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

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
echo "tests passed: $total_tests; failing programs: $failures; time: $(( $(date +%s) - start )) s; logs: $log"
[ $failures -eq 0 ]
