# The end-to-end scripts' reporting: "ok <check>" or "FAIL <check>" per
# check, and an exit status that counts the failures.
failures=0

check() {  # check NAME COMMAND...: runs the command, reports
  local name=$1
  shift
  if "$@"; then
    echo "ok $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}

same() { [ "$1" = "$2" ] || { echo "  expected: [$2]" >&2; echo "  got:      [$1]" >&2; return 1; }; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  exit 0
}
