#!/usr/bin/env bash
# Installers run with -s: Path with %VAR% expansion, Overwrite=2 keeping
# existing files, Delete before extraction; and an installer without a
# script, which installs into the folder it was started from.
source "$(dirname "$0")/lib/install_common.bash"

payload=$work/payload
mkdir -p "$payload/docs"
echo "new readme" >"$payload/readme.txt"
echo "new config" >"$payload/config.ini"
echo "manual" >"$payload/docs/manual.txt"
export E2E_BASE=$work/base
make_installer "$work/paths.run" $'Path=%E2E_BASE%\\MyApp\r\nOverwrite=2\r\nDelete=*.old\r\nDelete=cache\r\nDelete=readme.txt\r\n' "$payload" ||
  { echo "FAIL could not build the installer"; exit 1; }

dest=$E2E_BASE/MyApp
mkdir -p "$dest/cache"
echo "user config" >"$dest/config.ini"
echo "old readme" >"$dest/readme.txt"
echo x >"$dest/stale.old"
echo y >"$dest/cache/c.bin"
echo keep >"$dest/notes.txt"

(cd "$work" && ./paths.run -s >"$work/paths.log" 2>&1)
rc=$?
check "silent run exits 0" same "$rc" 0
check "Path expands %E2E_BASE%" test -f "$dest/docs/manual.txt"
check "Overwrite=2 keeps an existing file" same "$(cat "$dest/config.ini")" "user config"
check "Delete removes matching files" test ! -e "$dest/stale.old"
check "Delete removes a folder with its contents" test ! -e "$dest/cache"
check "Delete runs before extraction" same "$(cat "$dest/readme.txt")" "new readme"
check "other files stay" test -f "$dest/notes.txt"
check "a silent run shows no entry lines" same "$(grep -c Extracting "$work/paths.log")" 0

make_installer "$work/plain.run" "" "$payload" || { echo "FAIL could not build the installer"; exit 1; }
mkdir -p "$work/here"
(cd "$work/here" && ../plain.run </dev/null >"$work/plain.log" 2>&1)
rc=$?
check "without a script: exit 0" same "$rc" 0
check "without a script: installed into the starting folder" same "$(cat "$work/here/readme.txt")" "new readme"
check "without a script: the help text is shown" grep -q "Press Install button to start extraction" "$work/plain.log"

# A folder that cannot be made: the warning code, nothing extracted.
echo "a file" >"$work/blocker"
make_installer "$work/blocked.run" $'Path=%E2E_BASE%\\..\\blocker\\sub\r\n' "$payload" || exit 1
(cd "$work" && ./blocked.run -s >"$work/blocked.log" 2>&1)
rc=$?
check "inaccessible destination exits 1" same "$rc" 1
check "inaccessible destination is reported" grep -q "folder is not accessible" "$work/blocked.log"

finish
