#!/usr/bin/env bash
# Unattended installs with the Linux module: the installer's own switches
# (one table of command lines: what the run does and exactly what Setup
# receives), the log, --list/--info/--check, silent runs that would ask
# ending with their exit codes instead of waiting, and the checks before
# the first file is written (a cut download, a destination too small).
source "$(dirname "$0")/lib/install_common.bash"
source "$root/tests/e2e/lib/flavours.bash"
win64=${KAZ_WIN64_BUILD:-$root/build/win64}
win32=${KAZ_WIN32_BUILD:-$root/build/win32}

payload=$work/payload
mkdir -p "$payload/sub"
echo "hello" >"$payload/a.txt"
echo "b" >"$payload/sub/b.txt"
# Records its arguments one per line, as the program received them.
cat >"$payload/setup.sh" <<'SH'
#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done >"$E2E_MARK"
exit "${E2E_SETUP_EXIT:-0}"
SH
export E2E_BASE=$work/base E2E_MARK=$work/mark
make_installer "$work/app.run" "Title=Unattended App
Path=%E2E_BASE%/app
Setup=setup.sh first
" "$payload" || { echo "FAIL could not build the installer"; exit 1; }

# run NAME ARGS...: the installer in a folder of its own, bounded in time
# and with nothing on standard input; its exit code in $rc.
run() {
  local name=$1
  shift
  rm -f "$E2E_MARK"
  (cd "$work" && timeout 60 ./"$name" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt")
  rc=$?
}

# --- one table of command lines ------------------------------------------
# args (one per line) | where the files go | what Setup receives (one per line)
dests=$work/dests
cases=(
  "-s|$E2E_BASE/app|first
-s"
  "-s
--dest=$dests/one|$dests/one|first
-s
--dest=$dests/one"
  "--dest=$dests/with space
-s
extra|$dests/with space|first
--dest=$dests/with space
-s
extra"
  "-s
--unknown-switch
--dest=$dests/three|$dests/three|first
-s
--unknown-switch
--dest=$dests/three"
  "-s
--
--dest=$dests/four|$E2E_BASE/app|first
-s
--
--dest=$dests/four"
  "-s
a \"quoted\" word|$E2E_BASE/app|first
-s
a quoted word"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -d '' argtext dest expected <<<"$row" || true
  expected=${expected%$'\n'}
  mapfile -t args <<<"$argtext"
  rm -rf "$E2E_BASE" "$dests"
  run app.run "${args[@]}"
  label="args [$(echo "$argtext" | tr '\n' ' ')]"
  check "$label: exits 0" same "$rc" 0
  check "$label: installs into $dest" test -f "$dest/sub/b.txt"
  check "$label: Setup receives the whole command line" same "$(cat "$E2E_MARK" 2>/dev/null)" "$expected"
done

# --- the log ---------------------------------------------------------------
rm -rf "$E2E_BASE"
mkdir -p "$E2E_BASE/app"
make_installer "$work/log.run" "Path=%E2E_BASE%/app
Delete=*.old
Setup=setup.sh
" "$payload"
echo x >"$E2E_BASE/app/gone.old"
run log.run -s "--log=$work/run log.txt"
log=$work/run\ log.txt
check "log: the run exits 0" same "$rc" 0
check "log: module and installer" grep -qx "Installer: $work/log.run" "$log"
check "log: the destination" grep -qx "Destination: $E2E_BASE/app" "$log"
check "log: every entry extracted" grep -qx "Extracting sub/b.txt\|Extracting sub\\\\b.txt" "$log"
check "log: the Delete command" grep -qx "Delete: \*.old" "$log"
check "log: the Setup command line" grep -qx "Setup: setup.sh -s \"--log=$log\"" "$log"
check "log: the final exit code" same "$(tail -n 1 "$log")" "Exit code: 0"

# --- reports ---------------------------------------------------------------
run app.run --list
check "--list: exit 0" same "$rc" 0
check "--list: entries on standard output" grep -q " sub/b.txt$" "$work/out.txt"
check "--list: the script" grep -qx "Setup=setup.sh first" "$work/out.txt"
run app.run --info
check "--info: exit 0" same "$rc" 0
check "--info: title and destination" same "$(sed -n 1,2p "$work/out.txt")" "Title: Unattended App
Destination: $E2E_BASE/app"
check "--info: file count" grep -qx "Files: 4" "$work/out.txt"
run app.run --check
check "--check: exit 0" same "$rc" 0
check "--check: its verdict on standard output" grep -q "no errors" "$work/out.txt"
run app.run --help
check "--help: exit 0, exit codes listed" bash -c "[ $rc = 0 ] && grep -q '12 a program the run waited for' '$work/out.txt'"
check "reports write nothing and start no Setup" test ! -e "$E2E_MARK"

# --- silent runs that would ask, and programs that fail ----------------------
mkdir -p "$work/secret"
echo "top secret" >"$work/secret/s.txt"
printf 'Path=%%E2E_BASE%%/enc\n' >"$work/comment.txt"
(cd "$work/secret" && "$kaz" a -pword -z "$work/comment.txt" --sfx "$sfx" "$work/enc.run" . >/dev/null)
# The console reads a silent run's answers from standard input (a password
# can be piped in); at its end the question is cancelled at once.
run enc.run -s
check "encrypted, silent, input at its end: ends at once, not installed" \
  bash -c "[ $rc -ne 0 ] && [ $rc -ne 124 ] && [ ! -e '$E2E_BASE/enc/s.txt' ]"
check "... and leaves no empty destination behind" test ! -e "$E2E_BASE/enc"
printf 'word\n' >"$work/pw.txt"
run enc.run -s "--password-file=$work/pw.txt"
check "--password-file: exit 0" same "$rc" 0
check "--password-file: the file is decrypted" same "$(cat "$E2E_BASE/enc/s.txt" 2>/dev/null)" "top secret"
run enc.run -s "--password-file=$work/none.txt"
check "an unreadable password file: exit 2" same "$rc" 2
run app.run -s "--log=$work/no/such/folder/x.log" "--dest=$dests/nolog"
check "a log that cannot be created: exit 2, nothing written" bash -c "[ $rc = 2 ] && [ ! -e '$dests/nolog' ]"

make_installer "$work/nosetup.run" "Path=%E2E_BASE%/nosetup
Setup=missing-program.sh
" "$payload"
run nosetup.run -s
check "a Setup that cannot be started: exit 10" same "$rc" 10
check "a Setup that cannot be started: one line says so" grep -q "Setup program cannot be started: missing-program.sh" "$work/err.txt"
make_installer "$work/temp.run" "TempMode
Setup=setup.sh
" "$payload"
E2E_SETUP_EXIT=7 run temp.run -s
check "temporary mode, Setup exits 7: exit 12" same "$rc" 12
E2E_SETUP_EXIT=0 run temp.run -s
check "temporary mode, Setup exits 0: exit 0" same "$rc" 0

# A set without its last volume, silent: ends with 11 at once.
mkdir -p "$work/vol"
head -c 1200000 /dev/urandom >"$work/vol/big.bin"
printf 'Path=%%E2E_BASE%%/vol\n' >"$work/comment.txt"
(cd "$work/vol" && "$kaz" a -m0 -v 400k -z "$work/comment.txt" --sfx "$sfx" "$work/vset.run" . >/dev/null)
last=$(ls "$work"/vset.part*.run | sort | tail -n 1)
rm -f "$last"
chmod +x "$work"/vset.part1.run
run vset.part1.run -s
check "a missing volume, silent: ends without waiting" test "$rc" -ne 0 -a "$rc" -ne 124
check "a missing volume, silent: says so" grep -q "volume is absent" "$work/err.txt"
check "a missing volume, silent: nothing written" test ! -e "$E2E_BASE/vol"

# --- checks before writing ---------------------------------------------------
head -c 400000 /dev/urandom >"$payload/big.bin"
make_installer "$work/big.run" "Path=%E2E_BASE%/big
Setup=setup.sh
" "$payload"
size=$(stat -c %s "$work/big.run")
head -c $((size - 100000)) "$work/big.run" >"$work/cut.run"
chmod +x "$work/cut.run"
run cut.run -s
check "a cut download: exit 3" same "$rc" 3
check "a cut download: nothing written, no Setup" bash -c "[ ! -e '$E2E_BASE/big' ] && [ ! -e '$E2E_MARK' ]"
check "a cut download: says so" grep -q "Unexpected end of archive" "$work/err.txt"

if [ "$(id -u)" = 0 ] && mkdir -p "$work/small" && mount -t tmpfs -o size=2m tmpfs "$work/small" 2>/dev/null; then
  trap 'umount "$work/small" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  head -c 1500000 /dev/urandom >"$payload/big.bin"
  make_installer "$work/big.run" "Path=%E2E_BASE%/big
" "$payload"
  run big.run -s "--dest=$work/small/app"
  check "a destination too small: exit 5" same "$rc" 5
  check "a destination too small: nothing written" same "$(ls -A "$work/small")" ""
  check "a destination too small: says so" grep -q "Not enough free space" "$work/err.txt"
  run big.run -s "--dest=$work/small/app" --no-space-check
  check "--no-space-check: the installation goes ahead" test -f "$work/small/app/big.bin"
else
  echo "ok # SKIP a size-limited tmpfs needs root"
fi

# --- the Windows module under Wine -------------------------------------------
# The dialogs' silent runs: no box, every question answered or the run
# ended with its code, the reports on the standard output Wine hands over.
wine_run() {  # wine_run MODULE_EXE ARGS...: rc, out.txt, err.txt
  local exe=$1
  shift
  rm -f "$work/win-mark.txt"
  (cd "$work" && timeout 120 "$KAZ_WINE" "$exe" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt")
  rc=$?
}
for flavour in win64 win32; do
  flavour_wanted $flavour || continue
  module=$win64/kazsfx.exe
  [ $flavour = win32 ] && module=$win32/kazsfx.exe
  if [ ! -f "$module" ] || ! command -v Xvfb >/dev/null; then
    echo "skip $flavour: $module or Xvfb missing"
    continue
  fi
  # shellcheck disable=SC1091
  [ -n "${KAZ_WINE_READY:-}" ] || source "$root/scripts/wine-env.sh"
  # A display of our own even where the test run's Wine is ready: the
  # silent runs still create their hidden dialog.
  if [ -z "${display_started:-}" ]; then
    start_display 221 260
    display_started=1
  fi
  if [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ]; then
    echo "skip win32: this kernel runs no 32-bit programs (scripts/with-i386-qemu.sh does)"
    continue
  fi
  w=$work/$flavour
  mkdir -p "$w/payload"
  echo "hello" >"$w/payload/a.txt"
  # Records the parameters it was given, as cmd sees them.
  printf '@echo %%*> win-mark.txt\r\n' >"$w/payload/setup.bat"
  printf 'Path=C:\\kaz-e2e-%s\r\nSetup=setup.bat first\r\n' "$flavour" >"$work/comment.txt"
  (cd "$w/payload" && "$kaz" a -z "$work/comment.txt" --sfx "$module" "$work/$flavour.exe" . >/dev/null)
  wine_run "$flavour.exe" -s "--dest=$flavour dest" "--log=$flavour.log" -- --dest=other
  check "$flavour: --dest and -s: exit 0" same "$rc" 0
  check "$flavour: installed into the --dest folder" test -f "$work/$flavour dest/a.txt"
  check "$flavour: Setup receives the whole command line" wait_for "$work/$flavour dest/win-mark.txt"
  check "$flavour: ... exactly" same "$(tr -d '\r' <"$work/$flavour dest/win-mark.txt" 2>/dev/null)" \
    "first -s \"--dest=$flavour dest\" --log=$flavour.log -- --dest=other"
  check "$flavour: the log ends with the exit code" same "$(tail -n 1 "$work/$flavour.log" | tr -d '\r')" "Exit code: 0"
  wine_run "$flavour.exe" --list
  check "$flavour: --list on standard output" bash -c "[ $rc = 0 ] && grep -q 'a.txt' '$work/out.txt'"
  wine_run "$flavour.exe" --info
  check "$flavour: --info on standard output" grep -q "Files: 2" "$work/out.txt"

  (cd "$w/payload" && "$kaz" a -pword -z "$work/comment.txt" --sfx "$module" "$work/$flavour-enc.exe" . >/dev/null)
  wine_run "$flavour-enc.exe" -s "--dest=$flavour enc"
  check "$flavour: encrypted, silent, no password file: exit 11, no window waits" same "$rc" 11
  check "$flavour: ... and says what is missing" grep -q "password-file" "$work/out.txt"
  check "$flavour: ... and leaves no empty destination behind" test ! -e "$work/$flavour enc"
  printf 'word\r\n' >"$work/pw.txt"
  wine_run "$flavour-enc.exe" -s "--dest=$flavour enc" --password-file=pw.txt
  check "$flavour: --password-file: exit 0" same "$rc" 0
  check "$flavour: --password-file: decrypted" same "$(cat "$work/$flavour enc/a.txt" 2>/dev/null)" "hello"
  # Headers encrypted and the file's password wrong: the summary is a line,
  # not a box nobody would close.
  (cd "$w/payload" && "$kaz" a -hpword -z "$work/comment.txt" --sfx "$module" "$work/$flavour-hp.exe" . >/dev/null)
  printf 'wrong\r\n' >"$work/bad-pw.txt"
  wine_run "$flavour-hp.exe" -s "--dest=$flavour hp" --password-file=bad-pw.txt
  check "$flavour: headers encrypted, wrong password file: exit 3 without a box" same "$rc" 3
  check "$flavour: ... nothing made" test ! -e "$work/$flavour hp"

  printf 'Setup=missing-program.exe\r\n' >"$work/comment.txt"
  (cd "$w/payload" && "$kaz" a -z "$work/comment.txt" --sfx "$module" "$work/$flavour-nosetup.exe" . >/dev/null)
  wine_run "$flavour-nosetup.exe" -s "--dest=$flavour nosetup"
  check "$flavour: a Setup that cannot be started: exit 10 without a box" same "$rc" 10
  check "$flavour: ... said on the console" grep -q "cannot be started: missing-program.exe" "$work/out.txt"

  head -c 300000 /dev/urandom >"$w/payload/big.bin"
  (cd "$w/payload" && "$kaz" a -z "$work/comment.txt" --sfx "$module" "$work/$flavour-big.exe" . >/dev/null)
  size=$(stat -c %s "$work/$flavour-big.exe")
  head -c $((size - 100000)) "$work/$flavour-big.exe" >"$work/$flavour-cut.exe"
  wine_run "$flavour-cut.exe" -s "--dest=$flavour cut"
  check "$flavour: a cut download, silent: exit 3 without the corrupt-files box" same "$rc" 3
  check "$flavour: a cut download: nothing written" test ! -e "$work/$flavour cut"
done

finish
