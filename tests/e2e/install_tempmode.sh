#!/usr/bin/env bash
# TempMode: extraction into a new KazSFX<n> folder under $TMPDIR, Setup
# awaited there, the folder removed afterwards; but nothing removed after a
# declined question.
source "$(dirname "$0")/lib/install_common.bash"

payload=$work/payload
mkdir -p "$payload"
cat >"$payload/setup.sh" <<'SH'
#!/bin/sh
sleep 0.3
{ echo "cwd: $PWD"; echo "files: $(ls | tr '\n' ' ')"; } >"$E2E_MARK"
SH
echo "data" >"$payload/data.txt"
make_installer "$work/temp.run" $'TempMode=Run the tool now?\\nIt goes away afterwards.@Tool\r\nSetup=setup.sh\r\n' "$payload" ||
  { echo "FAIL could not build the installer"; exit 1; }

export E2E_MARK=$work/mark1
(cd "$work" && ./temp.run -s >"$work/temp1.log" 2>&1)
rc=$?
check "silent run exits 0" same "$rc" 0
check "Setup ran in KazSFX0 (and was awaited)" same "$(sed -n 1p "$E2E_MARK" 2>/dev/null)" "cwd: $TMPDIR/KazSFX0"
check "Setup saw the extracted files" same "$(sed -n 2p "$E2E_MARK" 2>/dev/null)" "files: data.txt setup.sh "
check "the temporary folder is removed" test ! -e "$TMPDIR/KazSFX0"

mkdir "$TMPDIR/KazSFX0"
echo mine >"$TMPDIR/KazSFX0/keep.txt"
export E2E_MARK=$work/mark2
(cd "$work" && ./temp.run -s >"$work/temp2.log" 2>&1)
check "the next free number is taken" same "$(sed -n 1p "$E2E_MARK" 2>/dev/null)" "cwd: $TMPDIR/KazSFX1"
check "a folder of someone else stays" test -f "$TMPDIR/KazSFX0/keep.txt"
check "its own folder is removed" test ! -e "$TMPDIR/KazSFX1"

# The question answered Yes, then No; started from a folder whose name
# has the prefix, which must outlive the run either way.
mkdir -p "$work/start/KazSFX7"
echo precious >"$work/start/KazSFX7/file.txt"
export E2E_MARK=$work/mark3
(cd "$work/start/KazSFX7" && echo y | ../../temp.run >"$work/temp3.log" 2>&1)
rc=$?
check "question answered Yes: exit 0" same "$rc" 0
check "the question is shown under its title" grep -q "Tool: Run the tool now?" "$work/temp3.log"
check "the question's second line" grep -q "^It goes away afterwards" "$work/temp3.log"
check "Yes: Setup ran" test -s "$E2E_MARK"
export E2E_MARK=$work/mark4
(cd "$work/start/KazSFX7" && echo n | ../../temp.run >"$work/temp4.log" 2>&1)
rc=$?
check "question answered No: exit 255" same "$rc" 255
check "No: no Setup" test ! -e "$E2E_MARK"
check "No: nothing extracted" same "$(ls "$TMPDIR" | tr '\n' ' ')" "KazSFX0 "
check "the starting folder is never removed" same "$(cat "$work/start/KazSFX7/file.txt")" "precious"

finish
