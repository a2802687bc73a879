#!/usr/bin/env bash
# SavePath: the destination chosen in one run is offered by the next one,
# kept under $XDG_CONFIG_HOME/kazsfx.
source "$(dirname "$0")/lib/install_common.bash"

payload=$work/payload
mkdir -p "$payload"
echo "v1" >"$payload/version.txt"
export E2E_BASE=$work/base
make_installer "$work/save.run" $'SavePath\r\nOverwrite\r\nPath=%E2E_BASE%\\Default\r\n' "$payload" ||
  { echo "FAIL could not build the installer"; exit 1; }

(cd "$work" && printf '%s\n' "$work/chosen place" | ./save.run >"$work/save1.log" 2>&1)
rc=$?
check "first run exits 0" same "$rc" 0
check "first run offers the scripted folder" grep -q "Destination folder: $E2E_BASE/Default" "$work/save1.log"
check "first run installs into the typed folder" test -f "$work/chosen place/version.txt"
store=$XDG_CONFIG_HOME/kazsfx/saved-destinations
check "the choice is stored under the scripted path" grep -q "$(printf '%s' "$E2E_BASE/Default" | tr '/:\\' '%%%')	$work/chosen place" "$store"

rm "$work/chosen place/version.txt"
(cd "$work" && ./save.run -s >"$work/save2.log" 2>&1)
rc=$?
check "second run exits 0" same "$rc" 0
check "second run installs into the stored folder" test -f "$work/chosen place/version.txt"
check "the scripted folder was never made" test ! -e "$E2E_BASE/Default"

finish
