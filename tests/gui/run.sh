#!/usr/bin/env bash
# The Windows module's dialogs under Wine, driven like a person would:
# tests/gui/gui_driver.exe starts an installer, waits for its dialogs,
# reads and fills them and presses their buttons; this script builds the
# installers and checks what they leave on disk. Both flavours (win64,
# win32) where this machine can run them, on a display of their own
# (Xvfb), in a fresh Wine prefix whose HOME is temporary.
#   bash tests/gui/run.sh [win64] [win32]
#   KAZ_GUI_ONLY="volume" bash tests/gui/run.sh win64   (only these groups)
# Prints "ok ..." per check and exits non-zero when one failed. Pictures of
# every dialog: build/gui-shots/<flavour>/*.png.
set -u
root=${KAZ_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
flavours=("$@")
[ ${#flavours[@]} -gt 0 ] || flavours=(win64 win32)
kaz=$root/build/native/kaz
if [ ! -x "$kaz" ]; then
  echo "FAIL build/native/kaz is needed (bash scripts/build.sh native)"
  exit 1
fi

work=$(mktemp -d /tmp/kaz-gui.XXXXXX)
export KAZ_WINE_READY=
source "$root/scripts/wine-env.sh"
export WINEDLLOVERRIDES="mshtml="
xvfb_pid=
mounted=()
cleanup() {
  kaz_wine_cleanup
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
for n in $(seq 91 130); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || { display=$n; break; }
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
sleep 1

failures=0
passed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    echo "ok $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}
same() { [ "$1" = "$2" ] || { echo "  expected: [$2]" >&2; echo "  got:      [$1]" >&2; return 1; }; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# The Wine loader for a flavour: the 32-bit one needs a kernel that runs
# 32-bit programs, which not every machine has.
loader_for() {
  case $1 in
    win64) echo /usr/lib/wine/wine64 ;;
    win32) if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo /usr/lib/wine/wine; fi ;;
  esac
}

# drive NAME DIR INSTALLER [ARGUMENT...] -- STEP...: runs the driver in DIR.
drive() {
  local name=$1 dir=$2 installer=$3
  shift 3
  local log=$work/$flavour-$name.log
  (cd "$dir" && timeout 180 "$wine" "$driver" run "$(winpath "$shots")" "$(winpath "$installer")" "$@") \
    >"$log" 2>&1
  local rc=$?
  sed -n "s/^ok /ok $flavour $name: /p" "$log" | tr -d '\r'
  passed=$((passed + $(grep -c '^ok ' "$log")))
  if [ $rc -ne 0 ]; then
    failures=$((failures + 1))
    echo "FAIL $flavour $name (driver exit $rc):"
    grep -v '^ok ' "$log" | tr -d '\r' | sed 's/^/  /'
  fi
  return 0
}

# make_installer OUT SCRIPT PAYLOAD [kaz options]: the payload's contents
# with the script as the comment.
make_installer() {
  local out=$1 script=$2 payload=$3
  shift 3
  local comment=()
  if [ -n "$script" ]; then
    printf '%s' "$script" >"$work/comment.txt"
    comment=(-z "$work/comment.txt")
  fi
  (cd "$payload" && "$kaz" a "$@" "${comment[@]}" --sfx "$module" "$out" . >/dev/null)
}

fresh() { rm -rf "$1"; mkdir -p "$1"; }

# damage_first_file INSTALLER: a stored readme.txt's bytes changed, so that
# its CRC fails.
damage_first_file() {
  local at
  at=$(grep -obaF "hello from kaz" "$1" | tail -1 | cut -d: -f1)
  printf 'J' | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}

# split_installer INSTALLER MODULE OUT_STEM: the installer as a set of two
# volumes, cut in the middle of its largest entry's data: OUT_STEM.exe (the
# module and the first volume) and OUT_STEM.k00. Each volume is an archive
# of its own; the entry's two parts carry ContinuesInNext and
# ContinuedFromPrevious, the first part the CRC of its own packed bytes.
split_installer() {
  python3 - "$1" "$(stat -c %s "$2")" "$3" <<'PY'
import struct, sys, zlib
path, module_size, stem = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(path, "rb").read()
sig = b"Kaz!\x1a\x07\x00"
start = data.index(sig, module_size)
head = bytearray(data[start + 7:start + 7 + struct.unpack_from("<H", data, start + 12)[0]])
def fix(h):
    struct.pack_into("<H", h, 0, zlib.crc32(bytes(h[2:])) & 0xFFFF)
    return h
def archive_header(first):
    h = bytearray(head)
    flags = struct.unpack_from("<H", h, 3)[0] | 0x0001 | (0x0100 if first else 0)
    struct.pack_into("<H", h, 3, flags)
    return bytes(fix(h))
def end_block(number, last):
    return bytes(fix(bytearray(struct.pack("<HBHHH", 0, 0x7B, 0x0008 | (0 if last else 0x0001), 9, number))))
blocks, pos = [], start + 7 + len(head)
while pos + 7 <= len(data):
    kind = data[pos + 2]
    flags, size = struct.unpack_from("<HH", data, pos + 3)
    if kind == 0x7B:
        break
    packed = struct.unpack_from("<I", data, pos + 7)[0] if kind in (0x74, 0x7A) else 0
    blocks.append((pos, kind, size, packed))
    pos += size + packed
cut_at = max((b for b in blocks if b[1] == 0x74), key=lambda b: b[3])
volumes = [bytearray(data[:start]) + sig + archive_header(True), bytearray(sig + archive_header(False))]
v = 0
for b in blocks:
    at, kind, size, packed = b
    if b is not cut_at:
        volumes[v] += data[at:at + size + packed]
        continue
    half = packed // 2
    for part, (lo, hi) in enumerate(((0, half), (half, packed))):
        h = bytearray(data[at:at + size])
        piece = data[at + size + lo:at + size + hi]
        flags = struct.unpack_from("<H", h, 3)[0] | (0x0002 if part == 0 else 0x0001)
        struct.pack_into("<H", h, 3, flags)
        struct.pack_into("<I", h, 7, len(piece))
        if part == 0:
            struct.pack_into("<I", h, 16, zlib.crc32(piece) & 0xFFFFFFFF)
        volumes[part] += fix(h) + piece
    v = 1
volumes[0] += end_block(0, False)
volumes[1] += end_block(1, True)
open(stem + ".exe", "wb").write(volumes[0])
open(stem + ".k00", "wb").write(volumes[1])
PY
}

# Groups of checks that KAZ_GUI_ONLY can pick (function <group>_checks).

# -- A full disk: the installer sees it before writing and asks whether to
# go on (No: nothing written). With the check skipped (file systems that
# report no free space) the write fails: the write-error box, Retry (which
# fails again) and Cancel, which ends the run with the list readable until
# Close; the unfinished file is removed. A silent run shows no box and ends
# with the write error's code. Needs a small file system of its own.
full_disk_checks() {
  mkdir -p "$t/full-payload" "$t/full"
  head -c 2000000 /dev/urandom >"$t/full-payload/large.bin"
  make_installer "$t/full.exe" "" "$t/full-payload" -m0
  if mount -t tmpfs -o size=1m tmpfs "$t/full" 2>/dev/null; then
    mounted+=("$t/full")
    drive space-question "$t/full" "$t/full.exe" -- "wait:$title" click:1 "wait:Error" \
      "has:65535=Not enough free space for the installation" shot:space-question click:7 exit:255
    check "$flavour space question, No: nothing written" same "$(ls -A "$t/full")" ""
    drive write-error "$t/full" "$t/full.exe" --no-space-check -- "wait:$title" click:1 "wait:Error" \
      "has:65535=Write error in the file" "has:65535=large.bin. Probably the disk is full" shot:write-error \
      click:4 "wait:Error" click:2 "wait:$title" until:1=Close "has:103=Write error in the file" \
      click:1 exit:5
    check "$flavour write error: the unfinished file is removed" test ! -e "$t/full/large.bin"
    # Silent, nobody is there to press Retry: no box, the write error's code.
    rm -f "$t/full/large.bin"
    drive write-error-silent "$t/full" "$t/full.exe" -s --no-space-check -- exit:5
    check "$flavour silent write error: the unfinished file is removed" test ! -e "$t/full/large.bin"
    drive space-silent "$t/full" "$t/full.exe" -s -- exit:5
    check "$flavour silent, too little space: nothing written" same "$(ls -A "$t/full")" ""
    umount "$t/full" && unset 'mounted[-1]'
  else
    echo "skip $flavour write-error: no small file system can be mounted here"
  fi
}

# -- A destination this user may not write to: the folder under Program
# Files is a read-only tmpfs, which refuses root as well (a mode would not:
# the tests run as root, and Wine as root ignores it). Wine's token says
# every process is elevated: then nothing is asked, and the run goes on to
# the checks that follow (the tmpfs has no room). The test hook makes the
# process count as not elevated and records the command the restart would
# run, "ending" with a chosen code. Asked: Yes restarts with --dest, No
# installs into the user's programs folder, Cancel installs nothing;
# silent: the switches answer, without them exit 9 and nothing written.
elevation_checks() {
  # Where a 32-bit module's Program Files is.
  local pf="Program Files"
  [ "$flavour" = win32 ] && pf="Program Files (x86)"
  local locked="$WINEPREFIX/drive_c/$pf/Kaz Locked"
  local programs=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs
  local dest="C:\\$pf\\Kaz Locked\\Hello Kaz" question="Administrator rights needed"
  mkdir -p "$locked"
  if ! mount -t tmpfs -o ro,size=64k tmpfs "$locked" 2>/dev/null; then
    echo "skip $flavour elevation: no read-only file system can be mounted here"
    return
  fi
  mounted+=("$locked")
  make_installer "$t/elevate.exe" "Path=$dest${CR}" "$payload"
  drive elevation-elevated "$t" "$t/elevate.exe" -- "wait:$title" click:1 "wait:Error" \
    "has:65535=Not enough free space" "absent:$question=500" click:7 exit:255
  local runas=$t/runas.txt
  export KAZSFX_TEST_RUNAS_LOG=$(winpath "$runas")
  rm -f "$runas"
  KAZSFX_TEST_RUNAS_EXIT=7 drive elevation-all-users "$t" "$t/elevate.exe" tail1 -- "wait:$title" click:1 \
    "wait:$question" "has:65535=$dest" "has:65535=Programs\\Kaz Locked\\Hello Kaz" shot:elevation-question \
    click:6 exit:7
  check "$flavour elevation, all users: restarted with the command line and --dest" \
    same "$(tr -d '\r' <"$runas" 2>/dev/null)" "\"$(winpath "$t/elevate.exe")\" tail1 \"--dest=$dest\""
  rm -rf "$programs/Kaz Locked"
  drive elevation-current-user "$t" "$t/elevate.exe" -- "wait:$title" click:1 "wait:$question" click:7 exit:0
  check "$flavour elevation, current user: installed into the user's programs folder" \
    diff -r -q "$payload" "$programs/Kaz Locked/Hello Kaz"
  rm -rf "$programs/Kaz Locked" "$runas"
  drive elevation-cancel "$t" "$t/elevate.exe" -- "wait:$title" click:1 "wait:$question" click:2 exit:255
  drive elevation-silent "$t" "$t/elevate.exe" -s "--log=$(winpath "$t/elevation.log")" -- quietexit:9
  check "$flavour elevation, silent: the log says why and what would help" \
    grep -q "without administrator rights: nothing was installed. Give --all-users" "$t/elevation.log"
  check "$flavour elevation: nothing written, nothing restarted" \
    bash -c "[ ! -e '$programs/Kaz Locked' ] && [ ! -e '$runas' ] && [ -z \"\$(ls -A '$locked')\" ]"
  drive elevation-silent-current-user "$t" "$t/elevate.exe" -s --current-user -- quietexit:0
  check "$flavour elevation, silent --current-user: installed" diff -r -q "$payload" "$programs/Kaz Locked/Hello Kaz"
  rm -rf "$programs/Kaz Locked"
  KAZSFX_TEST_RUNAS_EXIT=0 drive elevation-silent-all-users "$t" "$t/elevate.exe" -s --all-users -- quietexit:0
  check "$flavour elevation, silent --all-users: restarted, -s kept" \
    same "$(tr -d '\r' <"$runas" 2>/dev/null)" "\"$(winpath "$t/elevate.exe")\" -s --all-users \"--dest=$dest\""
  # The shield prompt declined: said, and the cancel code.
  KAZSFX_TEST_RUNAS_EXIT=refused drive elevation-refused "$t" "$t/elevate.exe" --all-users -- "wait:$title" \
    click:1 "wait:Error" "has:65535=Administrator rights were not granted" click:1 exit:255
  unset KAZSFX_TEST_RUNAS_LOG
  umount "$locked" && unset 'mounted[-1]'
  rmdir "$locked"
}

# Names outside the ANSI code page (1252 here): the installer, the
# destination and the temporary folder in folders named in Cyrillic, CJK
# and emoji; a UTF-8 script shown as written; an entry name of those
# scripts in the replace prompt; an entry 300+ characters deep.
unicode_checks() {
  local u="$t/Пример 日本語 😀"
  local dest="$u/Назначение"
  local utitle="Установка 日本語 😀"
  local utext="Привет, мир: 日本語のテキスト 😀"
  fresh "$u"
  make_installer "$u/setup.exe" "Title=$utitle${CR}Text${CR}{${CR}$utext${CR}}${CR}Path=$(winpath "$dest")${CR}Setup=bin\\setup.bat from-unicode${CR}" "$payload"
  drive unicode-start "$t" "$u/setup.exe" -- "wait:$utitle" "has:103=$utext" \
    "text:101=$(winpath "$dest")" shot:unicode-start click:1 exit:0
  check "$flavour Unicode: installed from and into such folders" cmp -s "$payload/bin/data.bin" "$dest/bin/data.bin"
  local i
  for i in $(seq 1 100); do [ -s "$dest/bin/setup-args.txt" ] && break; sleep 0.1; done
  check "$flavour Unicode: Setup ran in the destination" \
    same "$(tr -d '\r' <"$dest/bin/setup-args.txt" 2>/dev/null)" "from-unicode"

  # The same script saved with a byte-order mark, and in code page 1252.
  printf '\xEF\xBB\xBFTitle=%s\r\nPath=%s\r\n' "$utitle" "$(winpath "$dest")" >"$work/comment.txt"
  (cd "$payload" && "$kaz" a -z "$work/comment.txt" --sfx "$module" "$u/bom.exe" . >/dev/null)
  drive unicode-bom "$t" "$u/bom.exe" -- "wait:$utitle" click:2 exit:255
  printf 'Title=Caf\xE9 \xAB1252\xBB\r\n' >"$work/comment.txt"
  (cd "$payload" && "$kaz" a -z "$work/comment.txt" --sfx "$module" "$u/ansi.exe" . >/dev/null)
  drive ansi-script "$t" "$u/ansi.exe" -- "wait:Café «1252»" click:2 exit:255

  # An entry named in those scripts, already there: the prompt names it.
  local named=$work/named
  fresh "$named"
  echo "new" >"$named/Привет 日本 😀.txt"
  make_installer "$u/named.exe" "" "$named"
  fresh "$u/named"
  echo "old" >"$u/named/Привет 日本 😀.txt"
  touch -d "2001-02-03 04:05" "$u/named/Привет 日本 😀.txt"  # not the same file: another time
  drive unicode-replace "$u/named" "$u/named.exe" -- "wait:$title" click:1 "wait:Confirm file replace" \
    "has:101=Привет 日本 😀.txt" shot:unicode-replace click:108 exit:0
  check "$flavour Unicode: the named file replaced" same "$(cat "$u/named/Привет 日本 😀.txt")" "new"

  # TempMode with such a temporary folder: made there, removed at the end.
  local utemp="$u/Временные 一時 🗂"
  fresh "$utemp"
  make_installer "$u/temp.exe" "TempMode${CR}Silent=0${CR}Setup=bin\\setup.bat from-temp${CR}" "$payload"
  KAZ_GUI_TEMP=$(winpath "$utemp") drive unicode-temp "$t" "$u/temp.exe" -- "wait:$title" \
    "has:101=Временные 一時 🗂\\KazSFX" click:1 exit:0
  check "$flavour Unicode: TempMode's folder removed" same "$(ls -A "$utemp")" ""

  # 300+ characters below the destination.
  local deep=$work/deep rel="" level
  fresh "$deep"
  for level in 1 2 3 4 5; do rel="$rel/$(printf 'level%s_%052d' "$level" 0)"; done
  mkdir -p "$deep$rel"
  echo "deepest" >"$deep$rel/deepest.txt"
  make_installer "$u/deep.exe" "Path=$(winpath "$u/deep-dest")${CR}" "$deep"
  drive long-path "$t" "$u/deep.exe" -- "wait:$title" click:1 exit:0
  check "$flavour a path of $(( ${#rel} + 12 )) characters below the destination" \
    same "$(cat "$u/deep-dest$rel/deepest.txt" 2>/dev/null)" "deepest"
}

# -- A volume set whose second volume was renamed: the next-volume prompt
# offers the name it looked for; the real path typed in there finishes the
# installation; Cancel gives up, and the cut file fails its check.
volume_checks() {
  local prompt="Next volume is required"
  make_installer "$t/whole.exe" "" "$payload" -m0
  split_installer "$t/whole.exe" "$module" "$t/vols"
  mv "$t/vols.k00" "$t/second-volume.bin"
  fresh "$t/vol-typed"
  drive volume-typed "$t/vol-typed" "$t/vols.exe" -- "wait:$title" click:1 "wait:$prompt" \
    "text:101=$(winpath "$t/vols.k00")" shot:next-volume "set:101=$(winpath "$t/second-volume.bin")" \
    click:1 exit:0
  check "$flavour volume typed in: installed identically" diff -r -q "$payload" "$t/vol-typed"
  fresh "$t/vol-cancel"
  drive volume-cancel "$t/vol-cancel" "$t/vols.exe" -- "wait:$title" click:1 "wait:$prompt" click:2 \
    "wait:Error" "has:65535=Some installation files are corrupt." click:1 "wait:$title" text:1=Close \
    "has:103=The required volume is absent" "has:103=CRC failed in bin\\data.bin" shot:volume-absent \
    click:1 exit:3
  check "$flavour volume cancelled: the cut file is removed" test ! -e "$t/vol-cancel/bin/data.bin"
}

# -- Wrong passwords, -p (the entries) and -hp (the headers and the script
# too): each wrong one is asked for again, three prompts in all; after the
# third the summary says the password is wrong, and nothing is left. With
# -hp the prompts come before the start dialog shows (the script needs the
# password) and the run ends before its destination is made.
password_checks() {
  local prompt="Enter password" dest
  local wrong3=(set:101=one click:1 "wait:$prompt" set:101=two click:1 "wait:$prompt" set:101=three click:1)
  for kind in p hp; do
    dest=$t/pw-$kind-dest
    make_installer "$t/pw-$kind.exe" "Title=Locked $kind${CR}Path=$(winpath "$dest")${CR}" "$payload" "-${kind}secret"
    rm -rf "$dest"
    # With -p the script's title shows and Install leads to the prompt.
    # With -hp the prompts come first and Install after them.
    local before=() after=("wait:Locked hp" click:1) shown=$title
    [ $kind = p ] && before=("wait:Locked p" click:1) after=() shown="Locked p"
    drive "pw-$kind-retry" "$t" "$t/pw-$kind.exe" -- "${before[@]}" "wait:$prompt" set:101=wrong click:1 \
      "wait:$prompt" shot:password-again-$kind set:101=secret click:1 "absent:$prompt=2000" "${after[@]}" exit:0
    check "$flavour -$kind wrong, then right: installed" diff -r -q "$payload" "$dest"
    rm -rf "$dest"
    fresh "$t/pw-$kind-start"
    drive "pw-$kind-wrong" "$t/pw-$kind-start" "$t/pw-$kind.exe" -- "${before[@]}" "wait:$prompt" "${wrong3[@]}" \
      "wait:Error" "has:65535=The password is wrong." "lacks:65535=corrupt" shot:password-wrong-$kind click:1 \
      "wait:$shown" "has:103=Wrong password for" text:1=Close click:1 exit:3
    # -hp: no destination made; -p: it holds only the folders of the entries
    # before the first file.
    if [ $kind = hp ]; then
      check "$flavour -$kind wrong three times: no destination made" test ! -e "$dest"
    else
      check "$flavour -$kind wrong three times: no file in the destination" same "$(find "$dest" -type f | wc -l)" 0
    fi
    check "$flavour -$kind wrong three times: nothing in the starting folder" same "$(ls -A "$t/pw-$kind-start")" ""
  done
}

# -- Translated modules (kaz sfx-lang with the translations in lang/): the
# German module's dialogs and messages, a start dialog scaled by its block,
# the Hebrew module laid out right to left, and damaged blocks read safely.
translation_checks() {
  local de=$t/kazsfx-de.exe he=$t/kazsfx-he.exe
  check "$flavour sfx-lang: German, every text of the module translated" \
    "$kaz" sfx-lang "$module" "$root/lang/de.txt" "$de"
  check "$flavour sfx-lang: Hebrew, every text of the module translated" \
    "$kaz" sfx-lang "$module" "$root/lang/he.txt" "$he"
  [ -f "$de" ] && [ -f "$he" ] || return 0
  local detitle="Tandor selbstentpackendes Archiv"
  (
    module=$de
    make_installer "$t/de-plain.exe" "" "$payload"
    make_installer "$t/de-damaged.exe" "" "$payload" -m0
    make_installer "$t/de-lic.exe" "License${CR}{${CR}Bitte lesen.${CR}}${CR}" "$payload"
  )
  damage_first_file "$t/de-damaged.exe"

  fresh "$t/de-start"
  drive de-start "$t/de-start" "$t/de-plain.exe" -- "wait:$detitle" text:1=Installieren text:2=Abbrechen \
    "text:102=&Durchsuchen..." "has:103=Klicken Sie auf Installieren, um das Entpacken zu starten." \
    layout:ltr scaled:STARTDLG=100*100 shot:de-start click:1 exit:0
  check "$flavour German module: installed" cmp -s "$payload/bin/data.bin" "$t/de-start/bin/data.bin"
  drive de-license "$t" "$t/de-lic.exe" -- "wait:Lizenz" text:1=Annehmen text:2=Ablehnen \
    "has:101=Bitte lesen." shot:de-license click:2 exit:255
  fresh "$t/de-damaged"
  drive de-messages "$t/de-damaged" "$t/de-damaged.exe" -- "wait:$detitle" click:1 "wait:Fehler" \
    "has:65535=Einige Installationsdateien sind beschädigt." click:1 "wait:$detitle" text:1=Schließen \
    "has:103=CRC-Fehler in readme.txt" "has:103=Entpacke bin" "lacks:103=Extracting" shot:de-errors \
    click:1 exit:3
  fresh "$t/de-replace"
  echo "old readme" >"$t/de-replace/readme.txt"
  drive de-replace "$t/de-replace" "$t/de-plain.exe" -- "wait:$detitle" click:1 "wait:Ersetzen bestätigen" \
    text:108=\&Ja "text:111=Ja, &alle" "has:106=geändert am" shot:de-replace click:110 "wait:Umbenennen" \
    text:1=OK text:2=Abbrechen click:2 "wait:Ersetzen bestätigen" click:112 exit:0

  # A block that makes the start dialog 20% wider and 10% taller.
  printf 'STARTDLG "Install" = "Go"\nsize STARTDLG 120 110\n' >"$t/scaled.txt"
  "$kaz" sfx-lang "$module" "$t/scaled.txt" "$t/kazsfx-scaled.exe" >/dev/null 2>&1
  (module=$t/kazsfx-scaled.exe; make_installer "$t/scaled.exe" "" "$payload")
  drive scaled "$t" "$t/scaled.exe" -- "wait:$title" text:1=Go scaled:STARTDLG=120*110 shot:scaled \
    click:2 exit:255

  # Hebrew: mirrored; under a code page other than 1255 its letters show as
  # that code page's characters for the same bytes.
  (module=$he; make_installer "$t/he-plain.exe" "" "$payload"; make_installer "$t/he-lic.exe" "License${CR}{${CR}terms${CR}}${CR}" "$payload")
  local hetitle
  hetitle=$(printf 'ארכיון Tandor לחילוץ עצמי' | iconv -f UTF-8 -t CP1255 | iconv -f CP1252 -t UTF-8 2>/dev/null)
  fresh "$t/he-start"
  drive he-start "$t/he-start" "$t/he-plain.exe" -- "wait:$hetitle" layout:rtl shot:he-start click:1 exit:0
  check "$flavour Hebrew module: installed" cmp -s "$payload/readme.txt" "$t/he-start/readme.txt"

  # Damaged blocks: each leaves the module English (or takes what it can
  # read) and the installation works.
  local install key_install key_extracting
  key_install=$(python3 -c 'import zlib; print("%08x" % zlib.crc32(b"$STARTDLGInstall"))')
  key_extracting=$(python3 -c 'import zlib; print("%08x" % zlib.crc32(b"sExtracting %s"))')
  local name
  for name in no-quote bad-hex long straddling placeholders; do
    cp "$module" "$t/block-$name.exe"
    case $name in
      no-quote) printf '***messages***\r\n%s="Los\r\n' "$key_install" ;;
      bad-hex) printf '***messages***\r\n%s="Los"\r\n' "${key_install:0:7}g" ;;
      long) printf '***messages***\r\n%s="Los"\r\n' "$key_install"
            head -c 70000 /dev/zero | tr '\0' 'x' ;;
      straddling)
        local size pad
        size=$(stat -c %s "$module")
        pad=$(( (8176 - (size % 8176)) % 8176 + 8192 - 6 ))
        head -c "$pad" /dev/zero | tr '\0' ' '
        printf '***messages***\r\n%s="Los"\r\n' "$key_install" ;;
      placeholders) printf '***messages***\r\n%s="%%d %%s %%s"\r\n' "$key_extracting" ;;
    esac >>"$t/block-$name.exe"
    (module=$t/block-$name.exe; make_installer "$t/block-$name-setup.exe" "" "$payload")
    install=Install
    case $name in long | straddling) install=Los ;; esac
    fresh "$t/block-$name"
    drive "block-$name" "$t/block-$name" "$t/block-$name-setup.exe" -- "wait:$title" "text:1=$install" \
      click:1 exit:0
    check "$flavour damaged block ($name): installed" cmp -s "$payload/readme.txt" "$t/block-$name/readme.txt"
  done
  # The translation of "Extracting %s" asks for other arguments: the list
  # keeps the English line.
  (module=$t/block-placeholders.exe; make_installer "$t/block-list.exe" "" "$payload" -m0)
  damage_first_file "$t/block-list.exe"
  fresh "$t/block-list"
  drive block-placeholders-list "$t/block-list" "$t/block-list.exe" -- "wait:$title" click:1 "wait:Error" \
    click:1 "wait:$title" "has:103=Extracting bin" "lacks:103=%" click:1 exit:3
}

# -- The look at 96, 144 and 192 DPI (LogPixels of the prefix): the start
# dialog laid out at each is about 1, 1.5 and 2 times its size at 96 with no
# control cut (pictures start-*dpi for a person to look at); and it follows
# a change of DPI as a move to another monitor sends it (WM_DPICHANGED),
# there and back. The desktop is made larger meanwhile: at 192 DPI the
# dialog is wider than the usual one.
set_dpi() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$2" /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -k >/dev/null 2>&1
  /usr/lib/wine/wineserver -w >/dev/null 2>&1
}
dpi_checks() {
  make_installer "$t/dpi.exe" "" "$payload"
  set_dpi 96 1280x1024
  fresh "$t/dpi-96"
  drive dpi-96 "$t/dpi-96" "$t/dpi.exe" -- "wait:$title" client fits shot:start-96dpi \
    dpi:144 grown:150 fits shot:start-moved-to-144dpi dpi:96 grown:100 fits click:1 exit:0
  local size
  size=$(sed -n 's/^client \([0-9]*\) \([0-9]*\).*/\1 \2/p' "$work/$flavour-dpi-96.log")
  if [ -z "$size" ]; then
    check "$flavour dpi: the start dialog's size at 96 DPI" false
    set_dpi 96 1024x768
    return 0
  fi
  local width=${size% *} height=${size#* } dpi
  for dpi in 144 192; do
    set_dpi $dpi 1280x1024
    fresh "$t/dpi-$dpi"
    drive dpi-$dpi "$t/dpi-$dpi" "$t/dpi.exe" -- "wait:$title" \
      "about:$((width * dpi / 96))*$((height * dpi / 96))" fits shot:start-${dpi}dpi click:1 exit:0
  done
  set_dpi 96 1024x768
}

# -- The Windows dialogs' parts called directly (tests/win_ui): the test
# command runs them without a display, where they skip what needs windows.
window_unit_checks() {
  local tests=$root/build/$flavour/win_ui_tests.exe log=$work/$flavour-win_ui.log
  [ -f "$tests" ] || return 0
  "$wine" "$(winpath "$tests")" >"$log" 2>&1
  local rc=$?
  check "$flavour win_ui_tests on a display: none skipped" test -z "$(grep -E '^\[  SKIPPED \]' "$log")"
  check "$flavour win_ui_tests on a display: $(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$') passed" test "$rc" -eq 0
  [ "$rc" -eq 0 ] || grep -E 'Failure|FAILED' -A4 "$log" | tr -d '\r' | sed 's/^/  /' | head -40
}

title="Tandor self-extracting archive"
CR=$'\r\n'

# ------------------------------------------------------------ payloads
payload=$work/payload
mkdir -p "$payload/docs" "$payload/bin"
echo "hello from kaz" >"$payload/readme.txt"
printf 'line one\r\nline two\r\n' >"$payload/docs/notes.txt"
head -c 300000 /dev/urandom >"$payload/bin/data.bin"
printf '@echo off\r\necho %%*> "%%~dp0setup-args.txt"\r\n' >"$payload/bin/setup.bat"

big=$work/big
mkdir -p "$big"
# Large enough that after the first Cancel is answered No, the rest of the
# extraction outlasts the second Cancel on a loaded machine (the dialog now
# runs at nearly the silent run's speed: 400 MB was not always enough).
head -c 1000000000 /dev/zero >"$big/huge.bin"

# A real folder, compressed at the default level.
real=$root/src

# The dialogs of a module that cannot run here, loaded as resources by the
# 64-bit driver: its templates, texts and art at least are looked at.
preview_only() {
  local flavour=$1 dialog out
  local module=$root/build/$flavour/kazsfx.exe
  local driver64=$root/build/win64/gui_driver.exe
  [ -f "$module" ] && [ -f "$driver64" ] || return 0
  local shots=$root/build/gui-shots/$flavour
  fresh "$shots"
  for dialog in STARTDLG LICENSEDLG GETPASSWORD1 ASKNEXTVOL REPLACEFILEDLG RENAMEDLG; do
    out=$(/usr/lib/wine/wine64 "$(winpath "$driver64")" preview "$(winpath "$shots")" "$(winpath "$module")" "$dialog" | tr -d '\r')
    echo "$out" | sed "s/^ok /ok $flavour /"
    grep -q '^ok ' <<<"$out" && passed=$((passed + 1)) || failures=$((failures + 1))
  done
  to_png "$shots"
}

to_png() {
  local bmp
  for bmp in "$1"/*.bmp; do
    [ -f "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
}

run_flavour() {
  flavour=$1
  module=$root/build/$flavour/kazsfx.exe
  driver=$(winpath "$root/build/$flavour/gui_driver.exe")
  wine=$(loader_for "$flavour")
  if [ -z "$wine" ]; then
    echo "skip $flavour: this machine cannot run 32-bit programs (no 32-bit support in its kernel)"
    preview_only "$flavour"
    return
  fi
  if [ ! -f "$module" ] || [ ! -f "$root/build/$flavour/gui_driver.exe" ]; then
    echo "FAIL $flavour: build/$flavour/kazsfx.exe and gui_driver.exe are needed (bash scripts/build.sh $flavour)"
    failures=$((failures + 1))
    return
  fi
  shots=$root/build/gui-shots/$flavour
  fresh "$shots"
  local t=$work/$flavour
  mkdir -p "$t"
  if [ -n "${KAZ_GUI_ONLY:-}" ]; then
    local group
    for group in $KAZ_GUI_ONLY; do "${group}_checks"; done
    to_png "$shots"
    rm -rf "$t"
    return
  fi

  # -- No comment: the help text, the starting folder, Install extracts there.
  make_installer "$t/plain.exe" "" "$payload"
  fresh "$t/start"
  drive no-comment "$t/start" "$t/plain.exe" -- "wait:$title" "has:103=Press Install button" \
    "text:101=$(winpath "$t/start")" enabled:101=1 enabled:102=1 shot:start-help click:1 exit:0
  check "$flavour no-comment: installed into the starting folder" \
    cmp -s "$payload/bin/data.bin" "$t/start/bin/data.bin"

  # -- Browse: a cancelled folder browser leaves the field alone; OK puts
  # the chosen folder there (which one Wine's browser preselects varies).
  fresh "$t/browse/picked"
  drive browse "$t/browse" "$t/plain.exe" -- "wait:$title" "set:101=$(winpath "$t/browse/picked")" \
    click:102 "wait:Browse for Folder" shot:browse click:2 "wait:$title" \
    "text:101=$(winpath "$t/browse/picked")" click:102 "wait:Browse for Folder" click:1 "wait:$title" \
    "has:101=:\\" click:2 exit:255

  # -- The module without an archive: the error is on the list from the
  # start, Install ends with the general summary, and Close ends the run
  # (the core ranks a missing archive as a warning).
  fresh "$t/bare"
  drive bare-module "$t/bare" "$module" -- "wait:$title" "has:103=unknown format or damaged" \
    "lacks:103=Press Install" shot:bare click:1 "wait:Error" "has:65535=Errors encountered while performing" \
    click:1 "wait:$title" text:1=Close click:1 exit:1

  # -- Cancel before Install: nothing written.
  fresh "$t/cancel"
  drive cancel-before "$t/cancel" "$t/plain.exe" -- "wait:$title" click:2 "gone:$title=1000" exit:255
  check "$flavour cancel before Install: nothing written" same "$(ls -A "$t/cancel")" ""

  # -- Title, Text and License: declined, then accepted.
  local dest=$t/licensed
  make_installer "$t/lic.exe" "Title=Licensed App${CR}Text${CR}{${CR}Welcome to <b>Licensed App</b>.</p>It installs three files.${CR}}${CR}License=Terms of use${CR}{${CR}You may use this program.${CR}${CR}You may not sell it.${CR}}${CR}Path=$(winpath "$dest")${CR}" "$payload"
  # The start dialog shows its text first and the license comes over it, in
  # the order the console shows them.
  drive license-declined "$t" "$t/lic.exe" -- "wait:Terms of use" "wait:Licensed App" \
    "has:103=Welcome to Licensed App." "wait:Terms of use" "has:101=You may use this program." \
    shot:license click:2 exit:255
  check "$flavour license declined: nothing written" test ! -e "$dest"
  drive license-accepted "$t" "$t/lic.exe" -- "wait:Terms of use" click:1 "wait:Licensed App" \
    "has:103=Welcome to Licensed App." "lacks:103=<b>" "has:103=It installs three files." \
    "bold:103=Licensed App" "regular:103=Welcome to" "regular:103=It installs" \
    "text:101=$(winpath "$dest")" shot:start-text click:1 "shows:103=Installation complete" \
    progress:104=100 shot:finished exit:0
  check "$flavour license accepted: installed" cmp -s "$payload/readme.txt" "$dest/readme.txt"

  # -- Silent 1 by switch and by script: no window ever.
  fresh "$t/silent"
  drive silent-switch "$t/silent" "$t/plain.exe" -s -- quietexit:0
  check "$flavour -s: installed" cmp -s "$payload/bin/data.bin" "$t/silent/bin/data.bin"
  dest=$t/silent1
  make_installer "$t/silent1.exe" "Silent=1${CR}Path=$(winpath "$dest")${CR}License${CR}{${CR}Not shown.${CR}}${CR}" "$payload"
  drive silent-1 "$t" "$t/silent1.exe" -- quietexit:0
  check "$flavour Silent=1: installed" cmp -s "$payload/readme.txt" "$dest/readme.txt"

  # -- Silent 2 and 3: the dialog shows and the installation starts by
  # itself; an existing readme.txt holds it at the replace prompt, so that
  # the dialog can be looked at meanwhile.
  local prompt="Confirm file replace"
  local mode
  for mode in 2 3; do
    dest=$t/silent$mode
    fresh "$dest"
    echo "old readme" >"$dest/readme.txt"
    make_installer "$t/silent$mode.exe" "Silent=$mode${CR}Path=$(winpath "$dest")${CR}" "$payload"
    drive silent-$mode "$t" "$t/silent$mode.exe" -- "wait:$prompt" "wait:$title" enabled:101=0       "wait:$prompt" click:108 exit:0
    check "$flavour Silent=$mode: installed" cmp -s "$payload/readme.txt" "$dest/readme.txt"
  done

  # -- Every answer of the replace prompt. The destination holds older
  # copies of readme.txt, notes.txt and data.bin.
  make_installer "$t/replace.exe" "" "$payload"
  seed() {
    fresh "$1"
    mkdir -p "$1/docs" "$1/bin"
    echo "old readme" >"$1/readme.txt"
    echo "old notes" >"$1/docs/notes.txt"
    head -c 1234567 /dev/zero >"$1/bin/data.bin"
    touch -d "2001-02-03 04:05" "$1/readme.txt" "$1/docs/notes.txt" "$1/bin/data.bin"
  }
  seed "$t/r-yes"
  drive replace-yes "$t/r-yes" "$t/replace.exe" -- "wait:$title" click:1 "wait:$prompt" \
    "has:101=data.bin" "text:104=1,234,567 bytes" "text:105=300,000 bytes" "has:106=modified on" \
    "has:107=modified on" shot:replace click:108 "wait:$prompt" click:108 "wait:$prompt" click:108 exit:0
  check "$flavour replace Yes: all three replaced" cmp -s "$payload/bin/data.bin" "$t/r-yes/bin/data.bin"
  check "$flavour replace Yes: readme replaced" cmp -s "$payload/readme.txt" "$t/r-yes/readme.txt"

  seed "$t/r-yesall"
  drive replace-yes-to-all "$t/r-yesall" "$t/replace.exe" -- "wait:$title" click:1 "wait:$prompt" \
    click:111 exit:0
  check "$flavour replace Yes to All: everything replaced" \
    same "$(cat "$t/r-yesall/readme.txt" "$t/r-yesall/docs/notes.txt")" "$(cat "$payload/readme.txt" "$payload/docs/notes.txt")"

  seed "$t/r-no"
  drive replace-no "$t/r-no" "$t/replace.exe" -- "wait:$title" click:1 "wait:$prompt" click:109 \
    "wait:$prompt" click:109 "wait:$prompt" click:109 exit:0
  check "$flavour replace No: all kept" same "$(cat "$t/r-no/readme.txt")" "old readme"

  seed "$t/r-noall"
  drive replace-no-to-all "$t/r-noall" "$t/replace.exe" -- "wait:$title" click:1 "wait:$prompt" \
    click:112 exit:0
  check "$flavour replace No to All: all kept" \
    same "$(cat "$t/r-noall/readme.txt" "$t/r-noall/docs/notes.txt")" "$(printf 'old readme\nold notes')"

  seed "$t/r-rename"
  drive replace-rename "$t/r-rename" "$t/replace.exe" -- "wait:$title" click:1 "wait:$prompt" \
    click:110 "wait:Rename" "has:101=data.bin" "has:102=data.bin" focus:102 click:2 "wait:$prompt" click:110 \
    "wait:Rename" "set:102=bin\\renamed.bin" shot:rename click:1 "wait:$prompt" click:112 exit:0
  check "$flavour replace Rename: written under the new name" cmp -s "$payload/bin/data.bin" "$t/r-rename/bin/renamed.bin"
  check "$flavour replace Rename: the old file kept" same "$(stat -c %s "$t/r-rename/bin/data.bin")" 1234567

  seed "$t/r-cancel"
  # Cancel stops the run; the dialog stays with "Close" on what was done.
  drive replace-cancel "$t/r-cancel" "$t/replace.exe" -- "wait:$title" click:1 "wait:$prompt" \
    click:113 "wait:$title" text:1=Close click:1 exit:255
  check "$flavour replace Cancel: the file kept" same "$(stat -c %s "$t/r-cancel/bin/data.bin")" 1234567

  # -- The password prompt: data.bin and setup.bat encrypted with -p (kaz
  # stores them by name: data.bin first); the prompt comes for the first
  # with its name, and the one password serves both.
  (cd "$payload/bin" && "$kaz" a -m0 -psecret --sfx "$module" "$t/locked.exe" data.bin setup.bat >/dev/null)
  fresh "$t/locked-cancel"
  drive password-cancel "$t/locked-cancel" "$t/locked.exe" -- "wait:$title" click:1 "wait:Enter password" \
    text:102=data.bin shot:password click:2 "wait:Error" "has:65535=Errors encountered" click:1 \
    "wait:$title" "has:103=Wrong password for data.bin" click:1 exit:1
  check "$flavour password cancelled: nothing written" same "$(ls -A "$t/locked-cancel")" ""
  fresh "$t/locked"
  drive password-once "$t/locked" "$t/locked.exe" -- "wait:$title" click:1 "wait:Enter password" \
    set:101=secret click:1 "absent:Enter password=2000" exit:0
  check "$flavour password once: both files" same "$(ls "$t/locked")" "$(printf 'data.bin\nsetup.bat')"

  # -- An error: the message list, the summary box and "Close". The first
  # file's stored bytes are damaged, so its CRC fails.
  make_installer "$t/damaged.exe" "" "$payload" -m0
  damage_first_file "$t/damaged.exe"
  fresh "$t/damaged"
  drive error-summary "$t/damaged" "$t/damaged.exe" -- "wait:$title" click:1 "wait:Error" \
    "has:65535=Some installation files are corrupt." shot:summary click:1 "wait:$title" text:1=Close visible:2=0 \
    "has:103=CRC failed in readme.txt" "has:103=Extracting bin" enabled:1=1 shot:errors click:1 exit:3
  check "$flavour error: the good files are installed" cmp -s "$payload/bin/data.bin" "$t/damaged/bin/data.bin"

  # -- A file that cannot be created (a folder of its name is in the way):
  # the cannot-create summary.
  fresh "$t/blocked"
  mkdir -p "$t/blocked/readme.txt/inside"
  drive cannot-create "$t/blocked" "$t/plain.exe" -- "wait:$title" click:1 "wait:$prompt" click:108 "wait:Error" \
    "has:65535=Some files could not be created." click:1 "wait:$title" "has:103=readme.txt" \
    click:1 exit:9

  # -- A destination that cannot be created.
  fresh "$t/nodest"
  echo "a file" >"$t/nodest/file"
  drive bad-destination "$t/nodest" "$t/plain.exe" -- "wait:$title" "set:101=$(winpath "$t/nodest/file/sub")" \
    click:1 "wait:Error" "has:65535=folder is not accessible" shot:not-accessible click:1 exit:1
  check "$flavour bad destination: nothing written" same "$(ls -A "$t/nodest")" "file"

  full_disk_checks
  elevation_checks

  # -- Cancel during a large extraction: the window goes within a second
  # and no part of the file stays.
  make_installer "$t/big.exe" "" "$big" -m0
  fresh "$t/bigdest"
  # Cancel asks first: No goes on, Yes stops.
  drive cancel-during "$t/bigdest" "$t/big.exe" -- "wait:$title" click:1 reaches:104=2 shot:progress \
    click:2 "wait:$title" "has:65535=Do you want to stop the installation now?" shot:stop-question click:7 "wait:$title" \
    reaches:104=3 click:2 "wait:$title" click:6 "gone:$title=1000" exit:255
  check "$flavour cancel during extraction: no partial file" test ! -e "$t/bigdest/huge.bin"

  # -- Setup with the installer's command tail; a shortcut; the Programs folder.
  dest=$t/setup
  make_installer "$t/setup.exe" "Path=$(winpath "$dest")${CR}Setup=bin\\setup.bat first${CR}Shortcut=D, readme.txt, , Read me first, Kaz Readme${CR}Shortcut=P, \"\"bin\\setup.bat\"\" /x, Kaz Tools, Set up, Kaz Setup, readme.txt${CR}" "$payload"
  drive setup-tail "$t" "$t/setup.exe" tail1 tail2 -- "wait:$title" click:1 exit:0
  local i
  for i in $(seq 1 100); do [ -s "$dest/bin/setup-args.txt" ] && break; sleep 0.1; done
  check "$flavour Setup got its arguments and the command tail" \
    same "$(tr -d '\r' <"$dest/bin/setup-args.txt" 2>/dev/null)" "first tail1 tail2"
  local users=$WINEPREFIX/drive_c/users/$(id -un)
  local desktop
  desktop=$(find -L "$users" "$HOME" -maxdepth 3 -name "Kaz Readme.lnk" 2>/dev/null | head -1)
  check "$flavour shortcut on the desktop" test -n "$desktop"
  if [ -n "$desktop" ]; then
    local link
    link=$("$wine" "$driver" readlink "$(winpath "$desktop")" | tr -d '\r')
    check "$flavour shortcut target" grep -qxF "target=$(winpath "$dest")\\readme.txt" <<<"$link"
    check "$flavour shortcut description" grep -qxF "description=Read me first" <<<"$link"
    check "$flavour shortcut working folder" grep -qxF "folder=$(winpath "$dest")" <<<"$link"
  fi
  local programs
  programs=$(find -L "$users" -path "*Programs/Kaz Tools/Kaz Setup.lnk" 2>/dev/null | head -1)
  check "$flavour shortcut in the Programs folder" test -n "$programs"
  if [ -n "$programs" ]; then
    link=$("$wine" "$driver" readlink "$(winpath "$programs")" | tr -d '\r')
    check "$flavour program shortcut target and arguments" \
      same "$(grep -E '^(target|arguments)=' <<<"$link")" "$(printf 'target=%s\\bin\\setup.bat\narguments= /x' "$(winpath "$dest")")"
    check "$flavour program shortcut icon" grep -qxF "icon=readme.txt,0" <<<"$link"
  fi

  # -- TempMode: a fresh folder under the temporary folder, Setup awaited,
  # the folder removed at the end.
  local temp
  temp=$(find -L "$users" -maxdepth 4 -type d -name Temp | head -1)
  rm -rf "$temp"/KazSFX*
  # Silent=0 after TempMode keeps the dialog waiting for Install.
  make_installer "$t/temp.exe" "TempMode${CR}Silent=0${CR}Setup=bin\\setup.bat from-temp${CR}" "$payload"
  drive temp-mode "$t" "$t/temp.exe" -- "wait:$title" enabled:101=0 enabled:102=0 has:101=KazSFX \
    shot:temp-mode click:1 exit:0
  check "$flavour TempMode: the temporary folder is removed" same "$(ls -d "$temp"/KazSFX* 2>/dev/null)" ""

  # -- SavePath: the destination chosen in the first run comes back in the second.
  make_installer "$t/save.exe" "Path=$(winpath "$t/save-default")${CR}SavePath${CR}" "$payload"
  drive savepath-first "$t" "$t/save.exe" -- "wait:$title" "text:101=$(winpath "$t/save-default")" \
    "set:101=$(winpath "$t/save-chosen")" click:1 exit:0
  check "$flavour SavePath: first run installed where chosen" test -f "$t/save-chosen/readme.txt"
  drive savepath-second "$t" "$t/save.exe" -- "wait:$title" "text:101=$(winpath "$t/save-chosen")" click:2 exit:255

  # -- A real folder, compressed: the dialog and -s install the same.
  (cd "$real" && "$kaz" a -m3 --sfx "$module" "$t/real.exe" . >/dev/null)
  fresh "$t/real-dialog"
  fresh "$t/real-silent"
  drive real-dialog "$t/real-dialog" "$t/real.exe" -- "wait:$title" click:1 exit:0
  drive real-silent "$t/real-silent" "$t/real.exe" -s -- quietexit:0
  check "$flavour real folder through the dialog: identical" diff -r -q "$real" "$t/real-dialog"
  check "$flavour real folder with -s: identical" diff -r -q "$real" "$t/real-silent"

  # The demo installer, as the README shows it.
  sed 's/^Setup=setup\.sh$/Setup=setup.bat/' "$root/demo/comment.txt" >"$work/demo-comment.txt"
  (cd "$root/demo/payload" && "$kaz" a -z "$work/demo-comment.txt" --sfx "$module" "$t/demo.exe" . >/dev/null)
  drive demo "$t" "$t/demo.exe" -- "wait:Hello Kaz demo license" shot:demo-license click:1 \
    "wait:Hello Kaz 1.0 Setup" "has:103=Welcome to the Hello Kaz demo." \
    'set:101=C:\Program Files\Hello Kaz' shot:demo-start click:2 exit:255

  volume_checks
  translation_checks
  window_unit_checks
  password_checks
  unicode_checks
  dpi_checks

  # The prompts no test archive can raise yet, as their templates.
  local dialog
  for dialog in GETPASSWORD1 ASKNEXTVOL; do
    local out
    out=$("$wine" "$driver" preview "$(winpath "$shots")" "$(winpath "$module")" "$dialog" | tr -d '\r')
    echo "$out" | sed "s/^ok /ok $flavour /"
    grep -q '^ok ' <<<"$out" && passed=$((passed + 1)) || failures=$((failures + 1))
  done

  # The pictures, for a person to look at.
  to_png "$shots"
  rm -rf "$t"
}

# Windows draw their own frames and titles in a Wine desktop window.
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k >/dev/null 2>&1

for f in "${flavours[@]}"; do
  run_flavour "$f"
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
