#!/usr/bin/env bash
# The license: declined (an answer "n", or no answer at all) ends the run
# with 255 and extracts nothing; accepted, the installation goes on; the
# -s switch shows no license. Ctrl-C at a question cancels with 255.
source "$(dirname "$0")/lib/install_common.bash"

payload=$work/payload
mkdir -p "$payload"
echo "licensed" >"$payload/app.txt"
export E2E_BASE=$work/base
make_installer "$work/lic.run" $'Title=Licensed App\r\nText=Welcome to <b>Licensed App</b>.\r\nLicense=Terms of use\r\n{\r\nYou may use this.\r\n}\r\nPath=%E2E_BASE%\\Licensed\r\n' "$payload" ||
  { echo "FAIL could not build the installer"; exit 1; }
dest=$E2E_BASE/Licensed

(cd "$work" && echo n | ./lic.run >"$work/lic1.log" 2>&1)
rc=$?
check "declined: exit 255" same "$rc" 255
check "declined: nothing extracted" test ! -e "$dest"
check "the title is shown" grep -qx "Licensed App" "$work/lic1.log"
check "the text is shown as plain text" grep -qx "Welcome to Licensed App." "$work/lic1.log"
check "the license is shown under its title" grep -qx "Terms of use" "$work/lic1.log"
check "the license text is shown" grep -qx "You may use this." "$work/lic1.log"

(cd "$work" && ./lic.run </dev/null >"$work/lic2.log" 2>&1)
rc=$?
check "no answer declines: exit 255" same "$rc" 255
check "no answer: nothing extracted" test ! -e "$dest"

(cd "$work" && printf 'y\n\n' | ./lic.run >"$work/lic3.log" 2>&1)
rc=$?
check "accepted: exit 0" same "$rc" 0
check "accepted: installed" same "$(cat "$dest/app.txt" 2>/dev/null)" "licensed"

rm -rf "$dest"
(cd "$work" && ./lic.run -S </dev/null >"$work/lic4.log" 2>&1)
rc=$?
check "-S: exit 0 without a license question" same "$rc" 0
check "-S: installed" test -f "$dest/app.txt"
check "-S: no license shown" test "$(grep -c "Terms of use" "$work/lic4.log")" -eq 0

# Ctrl-C while the license question waits.
rm -rf "$dest"
fifo=$work/answers
mkfifo "$fifo"
exec 3<>"$fifo"
(cd "$work" && exec ./lic.run <&3 >"$work/lic5.log" 2>&1) &
pid=$!
for i in $(seq 1 100); do
  grep -q "accept the license" "$work/lic5.log" 2>/dev/null && break
  sleep 0.1
done
kill -INT "$pid"
wait "$pid"
rc=$?
exec 3>&-
check "Ctrl-C at the question: exit 255" same "$rc" 255
check "Ctrl-C at the question: nothing extracted" test ! -e "$dest"

finish
