#!/usr/bin/env bash
# Damaged installers: installers that kaz makes of a small real tree (text
# from /usr/share/doc and a program, so that PPM and the x86 filter are in
# the -m5 one) - stored, -m3, -m5 -s, -p, -hp and a set of three volumes -
# each cut short and changed in single bytes (tests/e2e/lib/sweep.py), then
# installed silently by the Linux module. Every run ends in time with a
# defined exit code, writes only in its destination, and leaves only
# complete files; the undamaged installer installs the whole tree. The
# module built with ASan is about 5 MB, past the first 512 KiB in which an
# installer looks for its archive, so the sweep runs the native module
# (KAZ_SWEEP_MODULE another); the sanitizers see damaged archives through
# the fuzz targets extract_archive and volumes.
#   bash tests/e2e/installer_sweep.sh            a sample (CI: about a minute)
#   KAZ_SWEEP=full bash tests/e2e/installer_sweep.sh
#       every truncation and 10 000 changes per kind (hours)
# KAZ_SWEEP_CHANGES / KAZ_SWEEP_CUTS set the counts of either run.
source "$(dirname "$0")/lib/install_common.bash"

module=${KAZ_SWEEP_MODULE:-$root/build/native/kazsfx}
if [ ! -x "$module" ]; then
  echo "FAIL $module is needed (bash scripts/build.sh native)"
  exit 1
fi
full=0
[ "${KAZ_SWEEP:-}" = full ] && full=1
if [ $full = 1 ]; then
  changes=${KAZ_SWEEP_CHANGES:-10000} cuts=${KAZ_SWEEP_CUTS:-all}
else
  changes=${KAZ_SWEEP_CHANGES:-20} cuts=${KAZ_SWEEP_CUTS:-10}
fi
export ASAN_OPTIONS=detect_leaks=0:exitcode=86
export UBSAN_OPTIONS=halt_on_error=1:exitcode=87:print_stacktrace=1

# A few dozen files: small documents of /usr/share/doc in a fixed order,
# and one program for the x86 filter.
tree=$work/tree
mkdir -p "$tree/doc" "$tree/bin"
find /usr/share/doc -type f -size -12k -size +1k -name '*copyright*' 2>/dev/null | sort | head -30 |
  while read -r f; do cp "$f" "$tree/doc/$(echo "${f#/usr/share/doc/}" | tr / _)"; done
cp /usr/bin/true "$tree/bin/true"
count=$(find "$tree" -type f | wc -l)
check "the tree holds a few dozen files" test "$count" -ge 20

runner=$work/run-native
printf '#!/bin/sh\nexec "$1" -s\n' >"$runner"
chmod +x "$runner"
start=$(stat -c %s "$module")

# sweep KIND START INSTALLER [VOLUME...]: the damaged runs of one kind,
# one check; SWEEP_INPUT (a password) is what each run reads.
sweep() {
  local kind=$1 at=$2
  shift 2
  if SWEEP_CHANGES=$changes SWEEP_CUTS=$cuts python3 "$root/tests/e2e/lib/sweep.py" "$kind" "$work/runs" "$tree" \
    "$runner" "$at" "$@" >"$work/$kind.log" 2>&1; then
    echo "ok $kind: every damaged installer ends well ($(tail -n 1 "$work/$kind.log"))"
  else
    echo "FAIL $kind: damaged installers"
    tail -n 21 "$work/$kind.log" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/runs"
for row in "stored -m0" "m3 -m3" "m5s -m5 -s" "p -m3 -psecret" "hp -m3 -hpsecret"; do
  read -r kind options <<<"$row"
  mkdir -p "$work/$kind"
  # shellcheck disable=SC2086
  (cd "$tree" && "$kaz" a $options --sfx "$module" "$work/$kind/setup.run" . >/dev/null) || {
    check "kaz a $options" false
    continue
  }
  input=
  case $kind in p | hp) input=$'secret\n' ;; esac
  SWEEP_INPUT=$input sweep "$kind" "$start" "$work/$kind/setup.run"
done

# Three volumes. kaz counts the module in the first volume's size, which
# then holds hardly any archive: the set is made plain and the module put
# before its first volume, as --sfx does.
(cd "$tree" && "$kaz" a -m3 "$work/plain.kaz" . >/dev/null)
part=$(($(stat -c %s "$work/plain.kaz") / 3 + 600))
mkdir -p "$work/vol3"
(cd "$tree" && "$kaz" a -m3 -v "$part" "$work/vol3/set.kaz" . >/dev/null 2>&1)
volumes=()
for n in 1 2 3; do
  [ -f "$work/vol3/set.part$n.kaz" ] || break
  volumes+=("$work/vol3/setup.part$n.run")
  if [ $n = 1 ]; then cat "$module" "$work/vol3/set.part1.kaz" >"${volumes[0]}"; else
    mv "$work/vol3/set.part$n.kaz" "${volumes[-1]}"; fi
done
chmod +x "${volumes[0]}"
check "the set has three volumes" same "${#volumes[@]}$(ls "$work/vol3" | grep -c 'part4')" 30
[ "${#volumes[@]}" = 3 ] && sweep vol3 "$start" "${volumes[@]}"

finish
