#!/usr/bin/env bash
# Presetup before extraction and Setup after it, both given the installer's
# command tail; shortcuts as desktop entries; no Setup after errors.
source "$(dirname "$0")/lib/install_common.bash"

tools=$work/tools
mkdir -p "$tools"
cat >"$tools/pre.sh" <<'SH'
#!/bin/sh
{ echo "args: $*"; echo "cwd: $PWD"; echo "files: $(ls | tr '\n' ' ')"; } >"$E2E_MARK.pre"
SH
chmod +x "$tools/pre.sh"

payload=$work/payload
mkdir -p "$payload"
# Extracted without an executable mark: the "#!" line makes it a program.
cat >"$payload/setup.sh" <<'SH'
#!/bin/sh
{ echo "args: $*"; echo "cwd: $PWD"; echo "files: $(ls | tr '\n' ' ')"; echo "sfxname: $sfxname"; } >"$E2E_MARK.setup"
SH
printf '#!/bin/sh\necho app\n' >"$payload/app.sh"
echo "readme" >"$payload/readme.txt"

export E2E_BASE=$work/base E2E_TOOLS=$tools E2E_MARK=$work/mark
make_installer "$work/prog.run" "Path=%E2E_BASE%/prog
Presetup=%E2E_TOOLS%/pre.sh before
Setup=setup.sh \"after it\"
Shortcut=D,app.sh --run,,My App,myapp
Shortcut=P,app.sh,Vendor,,Launcher
" "$payload" || { echo "FAIL could not build the installer"; exit 1; }

(cd "$work" && ./prog.run -s extra "two words" >"$work/prog.log" 2>&1)
rc=$?
dest=$E2E_BASE/prog
check "silent run exits 0" same "$rc" 0
check "Presetup ran with the command tail" same "$(sed -n 1p "$E2E_MARK.pre")" "args: before -s extra two words"
check "Presetup ran in the destination" same "$(sed -n 2p "$E2E_MARK.pre")" "cwd: $dest"
check "Presetup ran before extraction" same "$(sed -n 3p "$E2E_MARK.pre")" "files: "
check "Setup ran" wait_for "$E2E_MARK.setup"
check "Setup got its parameters and the command tail" same "$(sed -n 1p "$E2E_MARK.setup")" "args: after it -s extra two words"
check "Setup ran after extraction in the destination" same "$(sed -n 2,3p "$E2E_MARK.setup")" "cwd: $dest
files: app.sh readme.txt setup.sh "
check "Setup sees the installer's path in sfxname" same "$(sed -n 4p "$E2E_MARK.setup")" "sfxname: $work/prog.run"
desktop=$XDG_DESKTOP_DIR/myapp.desktop
check "Desktop shortcut" test -f "$desktop"
# app.sh comes without an executable mark: its "#!" line runs it.
check "shortcut runs the program with its arguments" grep -qx "Exec=\"/bin/sh\" \"$dest/app.sh\" \"--run\"" "$desktop"
check "shortcut names the program" grep -qx "Name=My App" "$desktop"
check "shortcut works in the destination" grep -qx "Path=$dest" "$desktop"
check "Programs shortcut in its subfolder" grep -qx "Name=Launcher" "$XDG_DATA_HOME/applications/Vendor/Launcher.desktop"

# A damaged installer reports errors and runs no Setup.
size=$(stat -c %s "$work/prog.run")
head -c $((size - 40)) "$work/prog.run" >"$work/broken.run"
chmod +x "$work/broken.run"
export E2E_MARK=$work/broken E2E_BASE=$work/base2
(cd "$work" && ./broken.run -s >"$work/broken.log" 2>&1)
rc=$?
check "a damaged installer exits non-zero" test "$rc" -ne 0
check "a damaged installer shows the error summary" grep -q "Some installation files are corrupt" "$work/broken.log"
sleep 0.5
check "no Setup after errors" test ! -e "$E2E_MARK.setup"

finish
