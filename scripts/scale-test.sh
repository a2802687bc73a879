#!/usr/bin/env bash
# Scale, not part of the CI run: an entry of 5 GiB (an archive past 4 GiB)
# stored, at -m1 and at -m3 -s through kaz a, the Linux installer, kaz x
# and (with KAZ_SCALE_WINE=1) the win64 installer under Wine, each compared with the
# data; the 5 GiB entry over volumes of 1 GiB; then 100 000 and 1 000 000
# tiny entries (stored, solid), whose peak memory must stay flat and time
# grow linearly. Prints a time per step. The data is generated and removed.
#   bash scripts/scale-test.sh            (needs 15 GB free under TMPDIR)
#   KAZ_SCALE_MB=64 KAZ_SCALE_FILES=2000 bash scripts/scale-test.sh   (a quick try of the script)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
kaz=$root/build/native/kaz
sfx=$root/build/native/kazsfx
winsfx=$root/build/win64/kazsfx.exe
mb=${KAZ_SCALE_MB:-5120}
files=${KAZ_SCALE_FILES:-1000000}
[ -x "$kaz" ] && [ -x "$sfx" ] || { echo "FAIL build/native/kaz and kazsfx are needed"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kaz-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT
need_kb=$((mb * 1024 * 3 > 15 * 1024 * 1024 ? mb * 1024 * 3 : 15 * 1024 * 1024))
[ "$mb" -lt 5120 ] && need_kb=$((mb * 1024 * 4))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "skip scale: $((free_kb / 1048576)) GB free under $work, $((need_kb / 1048576)) GB needed"
  exit 0
fi
failures=0
# Even a silent run of the Windows installer creates its (hidden) dialog:
# under Wine that needs a display, a virtual one of this script's own.
if [ "${KAZ_SCALE_WINE:-0}" = 1 ] && [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 231 270); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
  export DISPLAY=":$n"
fi
check() {
  local name=$1
  shift
  if "$@"; then echo "ok $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
# timed NAME COMMAND...: runs it, prints its time and peak memory.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" </dev/null
  local rc=$?
  read -r seconds kb < <(tail -n 1 "$work/time")
  echo "time $name: ${seconds} s, peak $((kb / 1024)) MB (exit $rc)"
  return $rc
}

# Compressible and varied: the corpus files over and over (random bytes
# where there are none), cut to size.
mkdir -p "$work/in"
src=$(ls -d /work/corpus/mixed /work/corpus/text /work/corpus/binary 2>/dev/null)
if [ -z "$src" ]; then head -c $((64 << 20)) /dev/urandom >"$work/seed"; src=$work/seed; fi
# shellcheck disable=SC2086
(while cat $src 2>/dev/null; do :; done) | head -c $((mb << 20)) >"$work/in/big.bin"
sum=$(sha1sum <"$work/in/big.bin" | cut -d' ' -f1)
same_data() { [ "$(sha1sum <"$1" | cut -d' ' -f1)" = "$sum" ]; }

for row in "stored -m0" "m1 -m1" "m3s -m3 -s"; do
  read -r name options <<<"$row"
  # shellcheck disable=SC2086
  check "$name: kaz a" timed "$name kaz a" bash -c "cd '$work/in' && '$kaz' a $options --sfx '$sfx' '$work/$name.run' big.bin"
  echo "  archive: $(stat -c %s "$work/$name.run") bytes"
  mkdir -p "$work/x"
  check "$name: kaz x" timed "$name kaz x" "$kaz" x "$work/$name.run" "$work/x"
  check "$name: kaz x gives the data back" same_data "$work/x/big.bin"
  rm -rf "$work/x"
  mkdir -p "$work/x"
  check "$name: the installer" timed "$name installer" bash -c "cd '$work/x' && '$work/$name.run'"
  check "$name: the installer gives the data back" same_data "$work/x/big.bin"
  rm -rf "$work/x"
  if [ "${KAZ_SCALE_WINE:-0}" = 1 ] && [ -f "$winsfx" ] && [ "$name" != m1 ]; then
    # shellcheck disable=SC2086
    (cd "$work/in" && "$kaz" a $options --sfx "$winsfx" "$work/$name.exe" big.bin >/dev/null)
    (
      trap - EXIT  # the folder stays: the prefix's clean-up is the subshell's own
      source "$root/scripts/wine-env.sh"
      mkdir -p "$work/x"
      check "$name: the win64 installer under Wine" timed "$name win64" bash -c "cd '$work/x' && '$KAZ_WINE' '$work/$name.exe' -s"
      check "$name: the win64 installer gives the data back" same_data "$work/x/big.bin"
      exit $failures
    ) || failures=$((failures + 1))
    rm -rf "$work/x" "$work/$name.exe"
  fi
  rm -f "$work/$name.run"
done

# Volumes of 1 GiB (a fifth of the size when the entry is smaller).
vsize=$(( mb >= 5120 ? 1024 : (mb / 5 > 0 ? mb / 5 : 1) ))m
check "volumes: kaz a -v $vsize" timed "volumes kaz a" bash -c "cd '$work/in' && '$kaz' a -m0 -v $vsize --sfx '$sfx' '$work/vol.run' big.bin"
echo "  volumes: $(ls "$work" | grep -c '^vol\.part')"
mkdir -p "$work/x"
check "volumes: the installer" timed "volumes installer" bash -c "cd '$work/x' && '$work/vol.part1.run' -s"
check "volumes: the installer gives the data back" same_data "$work/x/big.bin"
rm -rf "$work/x" "$work"/vol.part* "$work/in"

# Tiny entries: a tenth of them, then all; memory flat, time linear.
for count in $((files / 10)) "$files"; do
  mkdir -p "$work/tiny"
  python3 - "$work/tiny" "$count" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "d%04d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.txt" % i), "w") as f:
        f.write("entry %d\n" % i)
PY
  check "$count tiny: kaz a -m0 -s" timed "$count tiny kaz a" bash -c "cd '$work/tiny' && '$kaz' a -m0 -s --sfx '$sfx' '$work/tiny.run' ."
  mkdir -p "$work/x"
  check "$count tiny: the installer" timed "$count tiny installer" bash -c "cd '$work/x' && '$work/tiny.run' -s"
  check "$count tiny: every entry installed" diff -rq "$work/tiny" "$work/x"
  rm -rf "$work/tiny" "$work/x" "$work/tiny.run"
done
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
