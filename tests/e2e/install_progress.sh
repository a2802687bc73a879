#!/usr/bin/env bash
# The Linux installer's progress bar on a terminal, over a set of volumes:
# it runs once over the whole installation (never back to the start when
# the next volume begins) and ends at 100 % before "Installation complete";
# a run that is not on a terminal draws no bar.
source "$(dirname "$0")/lib/install_common.bash"

command -v script >/dev/null || { echo "skip: no script(1) to give the installer a terminal"; finish; }
payload=$work/payload
mkdir -p "$payload"
head -c 700000 /dev/urandom >"$payload/first.bin"
head -c 300000 /dev/urandom >"$payload/second.bin"
printf 'Silent=2\nPath=%s\n' "$work/dest" >"$work/comment.txt"
(cd "$payload" && "$kaz" a -m0 -v 400k -z "$work/comment.txt" --sfx "$sfx" "$work/setup.run" . >/dev/null 2>&1)
chmod +x "$work"/setup.part*.run
check "the set has three volumes or more" test -e "$work/setup.part3.run"

# The percentages the bar showed, one a line, in order.
(cd "$work" && script -qc "./setup.part1.run" /dev/null </dev/null >"$work/terminal.log" 2>&1)
check "on a terminal: the set is installed" cmp -s "$payload/second.bin" "$work/dest/second.bin"
tr '\r' '\n' <"$work/terminal.log" | sed -n 's/^\[[#.]*\] *\([0-9]*\)%.*/\1/p' >"$work/percent.txt"
check "on a terminal: the bar moves many times" test "$(wc -l <"$work/percent.txt")" -ge 10
check "on a terminal: the bar never goes back" bash -c "sort -n -c '$work/percent.txt'"
check "on a terminal: the bar ends at 100 %" same "$(tail -1 "$work/percent.txt")" 100
check "on a terminal: then the run says it is complete" \
  bash -c "tr '\r' '\n' <'$work/terminal.log' | grep -A3 '100%' | grep -q 'Installation complete'"

rm -rf "$work/dest"
(cd "$work" && ./setup.part1.run </dev/null >"$work/plain.log" 2>&1)
check "not on a terminal: installed, without a bar" \
  bash -c "cmp -s '$payload/first.bin' '$work/dest/first.bin' && ! grep -q '%' '$work/plain.log'"
finish
