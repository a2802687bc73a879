#!/usr/bin/env bash
# Installers in volumes: a real folder of about 50 MB (text and binaries
# copied from this system's /usr/share and /usr/lib, chosen the same way on
# every run) made by kaz a --sfx -v 5m into a set whose first volume is the
# installer. Installed silently from its first volume, it must give back the
# folder exactly: natively with the Linux module, and under Wine with the
# win64 module, for both naming schemes. kaz l and kaz t read the set from
# its first volume too; a set missing its last volume fails.
# Stored (ten volumes or more: two-digit numbers) with the numbered names,
# solid and compressed at the fastest level with the numbered extensions.
# The win32 module (KAZ_E2E_FLAVOURS, lib/flavours.bash) installs the stored
# set only: under qemu its decoding is slow, and the win64 module has shown
# the compressed one.
source "$(dirname "$0")/lib/install_common.bash"
source "$root/tests/e2e/lib/flavours.bash"

win64=${KAZ_WIN64_BUILD:-$root/build/win64}
win32=${KAZ_WIN32_BUILD:-$root/build/win32}
payload=$work/payload
python3 - "$payload" <<'PY' || { echo "FAIL the payload could not be made"; exit 1; }
import os, shutil, sys
dest = sys.argv[1]
# Names any Windows file system takes; no file or folder whose name equals
# another's but for case (Pod/ and pod/ are one folder there).
allowed = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._+-/")
spelling = {}
def fits_windows(rel):
    if not set(rel) <= allowed:
        return False
    steps = rel.split("/")
    prefixes = ["/".join(steps[:i + 1]) for i in range(len(steps))]
    if rel.lower() in spelling or any(spelling.get(p.lower(), p) != p for p in prefixes):
        return False
    for p in prefixes:
        spelling[p.lower()] = p
    return True
def take(roots, budget, largest):
    total = 0
    for root in roots:
        files = []
        for folder, _, names in os.walk(root):
            files += [os.path.join(folder, n) for n in names]
        for f in sorted(files):
            if total >= budget:
                return total
            rel = f.lstrip("/")
            if os.path.islink(f) or not os.path.isfile(f):
                continue
            size = os.path.getsize(f)
            if size > largest or total + size > budget or not fits_windows(rel):
                continue
            try:
                out = os.path.join(dest, rel)
                os.makedirs(os.path.dirname(out), exist_ok=True)
                shutil.copyfile(f, out)
            except OSError:
                continue
            total += size
    return total
MB = 1 << 20
# Text first (Perl's library and the locale sources, documentation where
# those are missing), then libraries and programs.
total = take(["/usr/share/perl", "/usr/share/i18n", "/usr/share/doc"], 21 * MB, 4 * MB) + \
        take(["/usr/lib"], 29 * MB, 6 * MB)
print("payload: %d bytes" % total)
PY
size=$(du -sb "$payload" | cut -f1)
check "the payload is about 50 MB" test "$size" -gt 40000000

# build NAME MODULE KAZ_OPTIONS...: the set in $work/sets/NAME/; the names
# kaz printed in $work/sets/NAME.names.
build() {
  local name=$1 module=$2
  shift 2
  local first=$work/sets/$name
  mkdir -p "$(dirname "$first")"
  (cd "$payload" && "$kaz" a "$@" -v 5m --sfx "$module" "$first" . 2>"$first.log" >/dev/null) || {
    cat "$first.log"
    return 1
  }
  sed -n 's/^Volume [0-9]*: //p' "$first.log" >"$first.names"
}

same_tree() { diff -r "$payload" "$1" >/dev/null; }

# names_as_expected SETNAMES FIRST SECOND LAST_FORMAT OFFSET: the names kaz
# printed begin with FIRST and SECOND and end with LAST_FORMAT formatted
# with the volume count less OFFSET.
names_as_expected() {
  local count last
  count=$(wc -l <"$1")
  # shellcheck disable=SC2059
  last=$(printf "$4" $((count - $5)))
  same "$(xargs -n1 basename <"$1" | sed -n '1p;2p;$p' | tr '\n' ' ')" "$2 $3 $last "
}

# install_set LABEL MODULE SCHEME [LOADER]: makes the set of SCHEME (what|
# first volume|its name, the next one's and the last one's as a format of
# the count less an offset|options) with MODULE, checks its names and
# sizes, and installs it silently from its first volume (started through
# LOADER when given) into an empty folder. Sets names and first.
install_set() {
  local label=$1 module=$2 scheme=$3 loader=${4:-}
  local what file firstName second last offset options
  IFS='|' read -r what file firstName second last offset options <<<"$scheme"
  local set=$label-${what// /-}
  label="$label $what"
  # shellcheck disable=SC2086
  check "$label: kaz a --sfx -v 5m makes the set" build "$set/$file" "$module" $options
  names=$work/sets/$set/$file.names
  check "$label: the names kaz printed" names_as_expected "$names" "$firstName" "$second" "$last" "$offset"
  [ "$offset" = 0 ] && check "$label: ten volumes or more" test "$(wc -l <"$names")" -ge 10
  check "$label: every volume exists" bash -c "xargs ls >/dev/null <'$names'"
  check "$label: no volume is larger than 5 MiB" test "$(xargs stat -c %s <"$names" | sort -n | tail -1)" -le 5242880
  first=$(head -n1 "$names")
  local dest=$work/installed-$set
  mkdir -p "$dest"
  (cd "$dest" && timeout 600 ${loader:+"$loader"} "$first" -s </dev/null >"$dest.log" 2>&1)
  local rc=$?
  check "$label: the installer exits with 0" same "$rc" 0
  [ "$rc" -eq 0 ] || tail -5 "$dest.log"
  check "$label: the installer gives back the folder" same_tree "$dest"
}

if flavour_wanted native; then
  for scheme in "numbered names|setup.run|setup.part01.run|setup.part02.run|setup.part%02d.run|0|-m0" \
                "numbered extensions|setup.run|setup.run|setup.r00|setup.r%02d|2|-m1 -s --old-naming"; do
    install_set linux "$sfx" "$scheme"
    check "linux ${scheme%%|*}: the first volume is executable" test -x "$first"
    "$kaz" t "$first" >"$work/t.log" 2>&1
    check "linux ${scheme%%|*}: kaz t of the first volume passes" same "$?" 0
    "$kaz" l "$first" >"$work/l.txt" 2>/dev/null
    check "linux ${scheme%%|*}: kaz l lists the whole set" grep -q "^$(wc -l <"$names") volumes" "$work/l.txt"
  done

  # A set without its last volume: the installer stops with an error that
  # says so, without waiting for an answer nobody gives.
  names=$work/sets/linux-numbered-names/setup.run.names
  mkdir -p "$work/broken"
  xargs cp -t "$work/broken/" < <(head -n -1 "$names")
  dest=$work/broken-run
  mkdir -p "$dest"
  (cd "$dest" && timeout 120 "$work/broken/setup.part01.run" -s </dev/null >"$dest.log" 2>&1)
  rc=$?
  check "a missing last volume: the installer fails" test "$rc" -ne 0 -a "$rc" -ne 124
  check "a missing last volume: it says the volume is absent" grep -q "volume is absent" "$dest.log"
fi

# --- The Windows module under Wine -------------------------------------------
flavours=()
for flavour in win64 win32; do
  flavour_wanted $flavour || continue
  module=$win64/kazsfx.exe
  [ $flavour = win32 ] && module=$win32/kazsfx.exe
  if [ ! -f "$module" ] || ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "skip $flavour: $module, wine or Xvfb missing"
    continue
  fi
  flavours+=("$flavour")
done
[ ${#flavours[@]} -gt 0 ] || finish
# shellcheck disable=SC1091
source "$root/scripts/wine-env.sh"
start_display 181 220

stored="numbered names|setup.exe|setup.part01.exe|setup.part02.kaz|setup.part%02d.kaz|0|-m0"
solid="numbered extensions|setup.exe|setup.exe|setup.k00|setup.k%02d|2|-m1 -s --old-naming"
for flavour in "${flavours[@]}"; do
  if [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ]; then
    echo "skip win32: this kernel runs no 32-bit programs (scripts/with-i386-qemu.sh does)"
    continue
  fi
  if [ $flavour = win64 ]; then
    install_set win64 "$win64/kazsfx.exe" "$stored" "$KAZ_WINE"
    install_set win64 "$win64/kazsfx.exe" "$solid" "$KAZ_WINE"
  else
    install_set win32 "$win32/kazsfx.exe" "$stored" "$KAZ_WINE"
  fi
done

finish
