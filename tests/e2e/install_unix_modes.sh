#!/usr/bin/env bash
# What Unix files are survives an installer made with kaz a on Linux: modes
# (special bits dropped), symbolic links inside the destination, folder
# times; a link whose target leaves the destination is not made.
source "$(dirname "$0")/lib/install_common.bash"

payload=$work/payload
mkdir -p "$payload/bin" "$payload/private"
printf '#!/bin/sh\necho tool\n' >"$payload/bin/tool"
echo secret >"$payload/private/key"
echo doc >"$payload/readme.txt"
echo special >"$payload/bin/special"
chmod 755 "$payload/bin/tool"
chmod 600 "$payload/private/key"
chmod 644 "$payload/readme.txt"
chmod 4755 "$payload/bin/special"
chmod 700 "$payload/private"
ln -s bin/tool "$payload/run"
ln -s bin "$payload/programs"
ln -s ../../../../../../../../../../../../../../../../etc/hostname "$payload/away"
touch -d '2011-03-13 07:06:40' "$payload/bin" "$payload/private"

export E2E_BASE=$work/base
make_installer "$work/modes.run" "Path=%E2E_BASE%/app
" "$payload" || { echo "FAIL could not build the installer"; exit 1; }
(cd "$work" && ./modes.run -s >"$work/modes.log" 2>&1)
rc=$?
dest=$E2E_BASE/app
mode() { stat -c %a "$1"; }
check "a link left out makes a warning, not a failure" same "$rc" 1
check "the link left out is named" grep -q "away -> " "$work/modes.log"
check "a program stays executable" same "$(mode "$dest/bin/tool")" 755
check "a private file stays private" same "$(mode "$dest/private/key")" 600
check "a plain file" same "$(mode "$dest/readme.txt")" 644
check "set-user-ID is dropped" same "$(mode "$dest/bin/special")" 755
check "a private folder stays private" same "$(mode "$dest/private")" 700
check "a link to a file" same "$(readlink "$dest/run")" bin/tool
check "the linked program runs" same "$("$dest/run")" tool
check "a link to a folder" same "$(readlink "$dest/programs")" bin
check "no link out of the destination" test ! -e "$dest/away" -a ! -L "$dest/away"
check "folder times after their contents" same "$(stat -c %Y "$dest/bin") $(stat -c %Y "$dest/private")" \
  "$(date -d '2011-03-13 07:06:40' +%s) $(date -d '2011-03-13 07:06:40' +%s)"
finish
