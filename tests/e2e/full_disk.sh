#!/usr/bin/env bash
# A disk that fills during an installation: the Linux module installs into a
# small file system of its own (tmpfs of 2 MiB) a payload that does not fit.
# Unattended (no answer to the write-error prompt) it ends with the write
# error and exit code 5, and the unfinished file is gone; the prompt answered
# Retry after space was freed completes the file; Cancel removes it. Stored
# and compressed installers both, since their writes take different paths.
# Needs the right to mount (root); says "skip" and passes otherwise.
source "$(dirname "$0")/lib/install_common.bash"

disk=$work/disk
mkdir -p "$disk" "$work/payload"
if ! mount -t tmpfs -o size=2m tmpfs "$disk" 2>/dev/null; then
  echo "skip full_disk: no small file system can be mounted here (mount -t tmpfs needs root)"
  exit 0
fi
trap 'umount "$disk" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
trap '' PIPE

# 1.5 MB of data that does not compress: it fits the empty disk, not one
# that holds the 1 MB filler.
head -c 1500000 /dev/urandom >"$work/payload/large.bin"
echo "a small file first" >"$work/payload/a-small.txt"
# A check of the free space before writing (where the module has one) would
# stop the run before the disk fills: it is switched off when offered.
space_option=()
# (The help is read whole first: grep -q stops reading early, and a broken
# pipe would fail the test under pipefail.)
help_text=$("$sfx" --help 2>&1)
case $help_text in *--no-space-check*) space_option=(--no-space-check) ;; esac

fill() { head -c 1048576 /dev/zero >"$disk/filler"; }
free_space() { rm -f "$disk/filler"; }
# leftovers: what the disk holds besides the filler and what should be there.
leftovers() { (cd "$disk" && find . -mindepth 1 ! -name filler | sort | tr '\n' ' '); }

# run_answering NAME INSTALLER ANSWER [BEFORE]: the installer in the small
# disk, its prompts read from a pipe; once the write-error prompt shows,
# the command BEFORE runs and ANSWER is given. Leaves the exit code in
# $work/NAME.rc and the installer's messages in $work/NAME.err.
run_answering() {
  local name=$1 installer=$2 answer=$3 before=${4:-true}
  local pipe=$work/$name.pipe err=$work/$name.err
  rm -f "$pipe"
  mkfifo "$pipe"
  (cd "$disk" && timeout 60 "$installer" -s "${space_option[@]}" <"$pipe" >"$work/$name.out" 2>"$err"
   echo $? >"$work/$name.rc") &
  local runner=$! i
  exec 3>"$pipe"
  for i in $(seq 1 300); do
    grep -qF '[R]etry' "$err" 2>/dev/null && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  $before
  # An installer that has ended reads no answer: no broken pipe for us.
  printf '%s\n' "$answer" >&3 2>/dev/null
  exec 3>&-
  wait "$runner"
}

for method in -m0 -m3; do
  inst=$work/setup$method.run
  (cd "$work/payload" && "$kaz" a "$method" --sfx "$sfx" "$inst" . >/dev/null) || { echo "FAIL kaz a $method"; exit 1; }

  # -- Unattended: standard input at its end cancels the prompt.
  free_space
  fill
  (cd "$disk" && timeout 60 "$inst" -s "${space_option[@]}" </dev/null >"$work/plain.out" 2>"$work/plain.err")
  check "$method unattended: exit code 5" same "$?" 5
  check "$method unattended: the write-error message" grep -q 'Write error in the file' "$work/plain.err"
  check "$method unattended: no partial file" same "$(leftovers)" "./a-small.txt "
  rm -f "$disk/a-small.txt"

  # -- Retry once the filler is gone: the file is completed.
  fill
  run_answering retry "$inst" r free_space
  check "$method retry: asked" grep -q 'Write error in the file' "$work/retry.err"
  check "$method retry: exit code 0" same "$(cat "$work/retry.rc")" 0
  check "$method retry: the file is complete" cmp -s "$work/payload/large.bin" "$disk/large.bin"
  rm -f "$disk/large.bin" "$disk/a-small.txt"

  # -- Cancel: the file is removed, the run ends with the write error.
  fill
  run_answering cancel "$inst" c
  check "$method cancel: exit code 5" same "$(cat "$work/cancel.rc")" 5
  check "$method cancel: no partial file" same "$(leftovers)" "./a-small.txt "
  rm -f "$disk/a-small.txt"
done
finish
