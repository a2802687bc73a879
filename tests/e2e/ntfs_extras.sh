#!/usr/bin/env bash
# Security descriptors and alternate streams end to end: kaz a --stream and
# --acl put them after their entries, kaz l shows them, and the installers
# put them back. The Linux module passes descriptors over and writes streams
# as user extended attributes; the Windows modules under Wine write each
# stream by the name "file:stream" (Wine keeps that as a file of the name,
# which shows our path to it, not NTFS) and hand the descriptor to the
# system, which refuses one of an unknown revision (exit code 1, nothing
# shown). kaz.exe a --ntfs reads a file's descriptor back under Wine.
# KAZ_E2E_FLAVOURS chooses the builds (lib/flavours.bash).
source "$(dirname "$0")/lib/install_common.bash"
source "$root/tests/e2e/lib/flavours.bash"

# A self-relative descriptor: owner and group Everyone (the system takes
# them only together), a list giving Everyone full access; with `bad`,
# revision 2, which no system takes.
descriptor() {
  python3 - "$1" "${2:-}" <<'PY'
import struct, sys
everyone = bytes([1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0])
ace = struct.pack("<BBHI", 0, 0, 20, 0x1F01FF) + everyone
acl = struct.pack("<BBHHH", 2, 0, 8 + len(ace), 1, 0) + ace
head = struct.pack("<BBHIIII", 2 if sys.argv[2] == "bad" else 1, 0, 0x8004, 20, 32, 0, 44)
open(sys.argv[1], "wb").write(head + everyone + everyone + acl)
PY
}

payload=$work/payload
mkdir -p "$payload/docs"
echo "main data" >"$payload/file.txt"
echo "inside" >"$payload/docs/readme.txt"
printf 'stream data' >"$work/note.bin"
printf 'about the folder' >"$work/folder-note.bin"
seq 1 700 >"$work/long.bin"
descriptor "$work/good.sd"
descriptor "$work/bad.sd" bad

# make OUT MODULE DESCRIPTOR: the payload with a stream on file.txt (one
# short, one compressible), a stream on docs, and the descriptor on file.txt.
make() {
  (cd "$payload" && "$kaz" a --sfx "$2" "$1" --stream "note=$work/note.bin" --stream ":long:\$DATA=$work/long.bin" \
    --acl "$3" file.txt --stream "folder-note=$work/folder-note.bin" docs >"$1.log" 2>&1)
}

if flavour_wanted native; then
  check "kaz a --stream --acl makes the installer" make "$work/setup.run" "$sfx" "$work/good.sd"
  "$kaz" l "$work/setup.run" >"$work/l.txt" 2>&1
  # Entries are stored in name order: the folder docs before file.txt.
  check "kaz l shows the streams and the descriptor under their entries" \
    same "$(grep -oE '(\+ (STM|ACL).*|docs/?$|file\.txt$)' "$work/l.txt" | tr '\n' '|')" \
    "docs/|+ STM :folder-note|file.txt|+ STM :note|+ STM :long:\$DATA|+ ACL|"
  check "kaz a refuses a stream name that leaves the file" \
    bash -c "! '$kaz' a '$work/x.kaz' --stream 'a\\..\\b=$work/note.bin' '$payload/file.txt' 2>/dev/null"
  check "kaz a refuses --acl without a descriptor" \
    bash -c "! (cd '$payload' && '$kaz' a '$work/y.kaz' --acl '$work/note.bin' file.txt >/dev/null 2>&1)"
  check "kazsfx --help says where streams go" grep -q '"user.notes"' <("$sfx" --help)

  dest=$work/linux
  mkdir -p "$dest"
  (cd "$dest" && "$work/setup.run" -s </dev/null >"$dest.log" 2>&1)
  check "the Linux installer exits with 0 and says nothing of the descriptor" same "$?:$(cat "$dest.log")" "0:"
  check "the Linux installer gives back the files" diff -r "$payload" "$dest"
  if python3 -c "import os, sys; os.setxattr(sys.argv[1], 'user.probe', b'1')" "$dest/file.txt" 2>/dev/null; then
    attribute() { python3 -c "import os, sys; sys.stdout.write(os.getxattr(sys.argv[1], sys.argv[2]).decode())" "$@"; }
    check "a stream becomes the attribute user.NAME" same "$(attribute "$dest/file.txt" user.note)" "stream data"
    check "a stream named with :\$DATA loses the type" same "$(attribute "$dest/file.txt" user.long)" "$(cat "$work/long.bin")"
    check "a folder's stream becomes its attribute" same "$(attribute "$dest/docs" user.folder-note)" "about the folder"
  else
    echo "skip the attributes: this file system keeps no user extended attributes"
  fi
fi

# --- The Windows modules under Wine ----------------------------------------
started=
for flavour in win64 win32; do
  flavour_wanted $flavour || continue
  module=$root/build/$flavour/kazsfx.exe
  kazexe=$root/build/$flavour/kaz.exe
  if [ ! -f "$module" ] || [ ! -f "$kazexe" ] || ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "skip $flavour: $module, $kazexe, wine or Xvfb missing"
    continue
  fi
  # shellcheck disable=SC1091
  source "$root/scripts/wine-env.sh"
  if [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ]; then
    echo "skip win32: this kernel runs no 32-bit programs (scripts/with-i386-qemu.sh does)"
    continue
  fi
  if [ -z "$started" ]; then
    start_display 221 260
    started=1
  fi

  for sd in good bad; do
    make "$work/$flavour-$sd.exe" "$module" "$work/$sd.sd"
    dest=$work/$flavour-$sd
    mkdir -p "$dest"
    (cd "$dest" && timeout 300 "$KAZ_WINE" "$work/$flavour-$sd.exe" -s </dev/null >"$dest.log" 2>&1)
    rc=$?
    if [ $sd = good ]; then
      check "$flavour installer with a sound descriptor exits with 0" same "$rc" 0
      check "$flavour installer writes the stream by the name file.txt:note" \
        same "$(cat "$dest/file.txt:note" 2>/dev/null)" "stream data"
      check "$flavour installer writes the compressed stream" same "$(cat "$dest/file.txt:long:\$DATA" \
        "$dest/file.txt:long" 2>/dev/null)" "$(cat "$work/long.bin")"
      check "$flavour installer writes the folder's stream by the name docs:folder-note" \
        same "$(cat "$dest/docs:folder-note" 2>/dev/null)" "about the folder"
    else
      check "$flavour installer with a descriptor the system refuses exits with 1" same "$rc" 1
    fi
    check "$flavour installer ($sd descriptor) gives back the files" \
      same "$(cat "$dest/file.txt" "$dest/docs/readme.txt")" "$(cat "$payload/file.txt" "$payload/docs/readme.txt")"
  done

  (cd "$payload" && wine "$kazexe" a --ntfs "$(winepath -w "$work/$flavour-ntfs.kaz" 2>/dev/null)" file.txt docs \
    >"$work/$flavour-ntfs.log" 2>&1 </dev/null)
  check "$flavour kaz.exe a --ntfs exits with 0" same "$?" 0
  "$kaz" l "$work/$flavour-ntfs.kaz" >"$work/$flavour-ntfs.txt" 2>&1
  check "$flavour kaz.exe a --ntfs stores every entry's descriptor" same "$(grep -c '+ ACL' "$work/$flavour-ntfs.txt")" 3
done

finish
