#!/usr/bin/env bash
# Encrypted installers made by kaz a -p / -hp: entries stored and compressed
# in both key-derivation modes, solid, and headers with the comment hidden
# too. The password typed once serves the whole run; a wrong one is asked
# again (three prompts; never in a hidden run), then refused with the
# wrong-password summary (exit 3, nothing left); end of input at the
# header prompt is the user's break (255). On a terminal the prompt shows
# up once and the password is never echoed. kaz x, t and l take -p as well.
source "$(dirname "$0")/lib/install_common.bash"

payload=$work/payload
mkdir -p "$payload/docs"
head -c 200000 "$root/README.md" >"$payload/readme.txt" 2>/dev/null || seq 1 40000 >"$payload/readme.txt"
seq 1 3000 >"$payload/docs/numbers.txt"
head -c 4099 /dev/urandom >"$payload/noise.bin"
printf 'Title=Secret\r\n' >"$work/comment.txt"
password='correct horse battery staple and a spoon'

# build NAME KAZ_OPTIONS...: an installer of the payload.
build() {
  local out=$work/$1
  shift
  (cd "$payload" && "$kaz" a "$@" --sfx "$sfx" "$out" . >/dev/null) && chmod +x "$out"
}

same_tree() { diff -r "$payload" "$1" >/dev/null; }

# run NAME INPUT FOLDER: the installer started silently in a fresh FOLDER
# with INPUT on standard input; sets rc and log.
run() {
  rm -rf "$work/$3"
  mkdir -p "$work/$3"
  log=$work/$3.log
  (cd "$work/$3" && printf '%s' "$2" | "../$1" -s >"$log" 2>&1)
  rc=$?
}

# NAME:SWITCH:OPTIONS; SWITCH is -p (data) or -hp (headers and comment too).
for kind in "stored 29:-p:-m0" "compressed 36:-p:-m3 --crypt-version 36" "solid 29:-p:-m5 -s" \
            "headers:-hp:-m3 -s -z $work/comment.txt --crypt-version 36"; do
  name=${kind%%:*}
  rest=${kind#*:}
  switch=${rest%%:*}
  options=${rest#*:}
  file=$(echo "$name" | tr ' ' '_').run
  # shellcheck disable=SC2086
  build "$file" $options "$switch$password" || { echo "FAIL could not build the $name installer"; exit 1; }

  run "$file" "$password"$'\n' "ok_$name"
  check "$name: right password: exit 0" same "$rc" 0
  check "$name: every file arrives whole" same_tree "$work/ok_$name"
  check "$name: the password is asked for once" same "$(grep -o 'Enter password' "$log" | wc -l)" 1

  # A hidden run never asks again: one prompt, one refusal.
  run "$file" $'guess\n'"$password"$'\n' "bad_$name"
  check "$name: wrong password: exit 3" same "$rc" 3
  check "$name: hidden run asks once" same "$(grep -o 'Enter password' "$log" | wc -l)" 1
  if [ "$name" = headers ]; then
    check "$name: wrong password names the archive" grep -qF "Wrong password for $work/$file" "$log"
  else
    check "$name: wrong password names the first file" grep -qF "Wrong password for docs" "$log"
  fi
  check "$name: the summary says the password is wrong" grep -qF "The password is wrong." "$log"
  check "$name: the summary calls nothing corrupt" test "$(grep -c corrupt "$log")" -eq 0
  check "$name: wrong password leaves no file" same "$(find "$work/bad_$name" -type f | wc -l)" 0

  # Asked again when the run is not hidden: the destination's question
  # comes first unless the headers (and the script) need the password.
  for tries in "wrong then right:guess" "wrong three times:one two three"; do
    what=${tries%%:*}
    input=""
    for word in ${tries#*:}; do input+="$word"$'\n'; done
    [ "$what" = "wrong then right" ] && input+="$password"$'\n'
    [ "$name" = headers ] && input+=$'\n' || input=$'\n'"$input"
    folder="retry_${name// /_}_${what// /_}"
    rm -rf "$work/$folder"
    mkdir -p "$work/$folder"
    log=$work/$folder.log
    (cd "$work/$folder" && printf '%s' "$input" | "../$file" >"$log" 2>&1)
    rc=$?
    asked=$(grep -o 'Enter password' "$log" | wc -l)
    if [ "$what" = "wrong then right" ]; then
      check "$name, $what: exit 0, asked twice" same "$rc:$asked" "0:2"
      check "$name, $what: every file arrives whole" same_tree "$work/$folder"
    else
      check "$name, $what: exit 3, asked three times" same "$rc:$asked" "3:3"
      check "$name, $what: the wrong-password summary" grep -qF "The password is wrong." "$log"
      # -hp: nothing at all; -p: the folders of the entries before the first
      # file were made, and stay (empty).
      if [ "$name" = headers ]; then
        check "$name, $what: nothing left" same "$(find "$work/$folder" -mindepth 1 | wc -l)" 0
      else
        check "$name, $what: no file left" same "$(find "$work/$folder" -type f | wc -l)" 0
      fi
    fi
  done
done

run headers.run "" cancel
check "end of input at the header prompt: exit 255" same "$rc" 255
check "end of input at the header prompt: nothing extracted" same "$(ls -A "$work/cancel")" ""

# On a terminal: one prompt for the comment's, the headers' and the entries'
# needs together, and the typed password never shows.
python3 - "$work/headers.run" "$work/tty" "$password" >"$work/tty.out" 2>&1 <<'PY'
import os, pty, select, signal, sys, termios, time
program, folder, password = sys.argv[1:4]
os.makedirs(folder, exist_ok=True)
pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.execv(program, [program, "-s"])
seen = b""
prompted = None
sent = False
deadline = time.time() + 60
while time.time() < deadline:
    if not sent and b"Enter password" in seen:
        prompted = prompted or time.time()
        # Typed once echo is off, as a person would after the prompt; a
        # prompt that never turns echo off gets it after 3 s (and fails).
        if not termios.tcgetattr(fd)[3] & termios.ECHO or time.time() - prompted > 3:
            os.write(fd, password.encode() + b"\n")
            sent = True
    try:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            seen += chunk
    except OSError:
        break
else:
    os.kill(pid, signal.SIGKILL)
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode("utf-8", "replace"))
code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1
print("\nEXIT %d" % code)
PY
check "terminal: exit 0" grep -q "^EXIT 0" "$work/tty.out"
check "terminal: one prompt" same "$(grep -o 'Enter password' "$work/tty.out" | wc -l)" 1
check "terminal: the password is not echoed" test "$(grep -cF "$password" "$work/tty.out")" -eq 0
check "terminal: files extracted" same_tree "$work/tty"

# Ctrl-C at kaz a's hidden prompt ends kaz, and the terminal echoes again.
python3 - "$kaz" "$work/interrupted.kaz" "$payload" >"$work/ctrlc.out" 2>&1 <<'PY'
import os, pty, select, signal, sys, termios, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], "a", "-p", sys.argv[2], sys.argv[3]])
seen = b""
deadline = time.time() + 20
while time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.05)
    if ready:
        try:
            seen += os.read(fd, 4096)
        except OSError:
            break
    if b"Enter password" in seen and not termios.tcgetattr(fd)[3] & termios.ECHO:
        os.write(fd, b"\x03")
        break
# The terminal is looked at once kaz has ended (a loaded machine may take
# more than a moment to deliver the signal and restore it), at most 10 s.
ended = False
deadline = time.time() + 10
while time.time() < deadline and not ended:
    ended = os.waitpid(pid, os.WNOHANG)[0] == pid
    if not ended:
        time.sleep(0.05)
print("echo", "on" if termios.tcgetattr(fd)[3] & termios.ECHO else "off")
if not ended:
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
    os.waitpid(pid, 0)
PY
check "Ctrl-C at the hidden prompt leaves the terminal echoing" same "$(tail -n 1 "$work/ctrlc.out")" "echo on"

# kaz itself.
"$kaz" l "-p$password" "$work/headers.run" >"$work/list.txt" 2>&1
check "kaz l -p lists encrypted headers and the comment" grep -q "Title=Secret" "$work/list.txt"
"$kaz" l -pguess "$work/headers.run" >/dev/null 2>&1
check "kaz l with a wrong password: exit 3" same "$?" 3
"$kaz" t "-p$password" "$work/compressed_36.run" >/dev/null 2>&1
check "kaz t -p: exit 0" same "$?" 0
mkdir -p "$work/kx"
printf '%s\n' "$password" | "$kaz" x "$work/solid_29.run" "$work/kx" >"$work/kx.log" 2>&1
check "kaz x asks once: exit 0" same "$?" 0
check "kaz x asks once" same "$(grep -o 'Enter password' "$work/kx.log" | wc -l)" 1
check "kaz x: files arrive" same_tree "$work/kx"
printf 'one\ntwo\n' | "$kaz" a -p "$work/differ.kaz" "$payload" >/dev/null 2>&1
check "kaz a -p: answers that differ make no archive (exit 2)" same "$?:$(test -e "$work/differ.kaz" && echo made)" "2:"
printf 'pw\npw\n' | "$kaz" a -m0 -p "$work/asked.kaz" "$payload" >/dev/null 2>&1
check "kaz a -p: the confirmed password is used" same "$?" 0
"$kaz" t -ppw "$work/asked.kaz" >/dev/null 2>&1
check "kaz t -p with the password asked by kaz a: exit 0" same "$?" 0

finish
