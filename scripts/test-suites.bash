# Sourced by scripts/test.sh and scripts/test-x86.sh: how one suite runs.
# Each suite's output goes to a log of its own in $KAZ_TEST_LOG, and one
# line per suite (status, label, count, note; tab-separated) to
# $KAZ_TEST_LOG/results-$lane, which test.sh sums up at the end. A few
# lines per suite are printed as it ends. Needs root and lane set.

record() {  # record STATUS LABEL COUNT [NOTE]
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "${4:-}" >>"$KAZ_TEST_LOG/results-$lane"
}

log_for() { echo "$KAZ_TEST_LOG/$(echo "$1" | tr '/ ' '__').log"; }

# run_gtest LABEL COMMAND...: one GoogleTest program.
run_gtest() {
  local label=$1
  shift
  local out
  out=$(log_for "$label")
  local begun=$SECONDS
  "$@" >"$out" 2>&1
  local rc=$?
  local passed
  passed=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$out" | grep -oE '[0-9]+' | head -1)
  passed=${passed:-0}
  if [ $rc -ne 0 ]; then
    record FAIL "$label" "$passed" "exit $rc"
    grep -E '^\[  FAILED  \]|Failure|ERROR|Sanitizer' "$out" | head -40 | sed "s|^|  $label: |"
  else
    record ok "$label" "$passed" "$((SECONDS - begun)) s"
  fi
  grep -E '^\[==========\]|^\[  PASSED  \]|^\[  FAILED  \] [0-9]+ test' "$out" | sed "s|^|  $label: |"
}

# run_e2e SCRIPT LABEL: an end-to-end script; it prints "ok ..." per check.
# KAZ_E2E_FLAVOURS, when set, chooses the builds it exercises.
run_e2e() {
  local script=$1 label=$2
  local out
  out=$(log_for "$label")
  local begun=$SECONDS
  if KAZ_ROOT="$root" bash "$script" >"$out" 2>&1; then
    record ok "$label" "$(grep -c '^ok ' "$out")" "$((SECONDS - begun)) s$(grep -q '^skip ' "$out" &&
      echo "; $(grep '^skip ' "$out" | tr '\n' ' ')")"
    echo "  $label: $(grep -c '^ok ' "$out") checks"
  else
    record FAIL "$label" "$(grep -c '^ok ' "$out")"
    tail -30 "$out" | sed "s|^|  $label: |"
  fi
}

# run_gui FLAVOUR: the dialog tests of one Windows flavour (tests/gui/run.sh),
# on a display and in a Wine prefix of their own.
run_gui() {
  local flavour=$1 label="gui/$1"
  local out
  out=$(log_for "$label")
  local begun=$SECONDS
  if KAZ_ROOT="$root" bash tests/gui/run.sh "$flavour" >"$out" 2>&1; then
    record ok "$label" "$(grep -c '^ok ' "$out")" "$((SECONDS - begun)) s$(grep -q '^skip ' "$out" &&
      echo "; $(grep '^skip ' "$out" | tr '\n' ' ')")"
    echo "  $label: $(grep -c '^ok ' "$out") checks"
  else
    record FAIL "$label" "$(grep -c '^ok ' "$out")"
    grep -E '^FAIL|^  ' "$out" | head -40 | sed "s|^|  $label: |"
  fi
}

# The end-to-end scripts that run a Windows build and take their builds
# from KAZ_E2E_FLAVOURS (tests/e2e/lib/flavours.bash).
windows_e2e_scripts() { grep -l 'lib/flavours.bash' tests/e2e/*.sh; }
