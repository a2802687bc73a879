#!/usr/bin/env bash
# Extraction end to end: a real folder (sizes from 0 bytes to more than
# 4 MiB, nested folders, Unicode names, read-only files, times to 100 ns)
# goes through `kaz a --sfx` into a Linux installer; the installer run in an
# empty folder, `kaz x` of the Windows builds under Wine and `kaz t` must all
# give it back exactly; a damaged copy must fail with exit code 3 and leave
# no partial file. KAZ_E2E_FLAVOURS chooses the builds (lib/flavours.bash).
# Prints "ok <check>" per passing check; exits non-zero on any failure.
set -u
root=${KAZ_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$root/tests/e2e/lib/flavours.bash"
native=${KAZ_NATIVE_BUILD:-$root/build/native}
win64=${KAZ_WIN64_BUILD:-$root/build/win64}
win32=${KAZ_WIN32_BUILD:-$root/build/win32}
kaz=$native/kaz
sfx=$native/kazsfx
if [ ! -x "$kaz" ] || [ ! -x "$sfx" ]; then
  echo "FAIL $native/kaz and $native/kazsfx are needed (bash scripts/build.sh native)"
  exit 1
fi

work=$(mktemp -d /tmp/kaz-e2e-extract.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
# shellcheck source=lib/checks.bash
source "$(dirname "$0")/lib/checks.bash"

# --- The payload -------------------------------------------------------
src=$work/src
mkdir -p "$src/docs/deep/deeper" "$src/empty folder" "$src/données/日本語" "$src/bin"
printf 'hello\n' >"$src/readme.txt"
: >"$src/zero.bin"
printf 'x' >"$src/docs/one.byte"
for n in 15 16 17 255 4096 65535 65536 65537 300001; do
  head -c $n /dev/urandom >"$src/docs/random_$n.bin"
done
seq 1 200000 >"$src/docs/deep/numbers.txt"                  # compressible
head -c 5000000 /dev/urandom >"$src/bin/big.bin"              # > 4 MiB
cat "$src/docs/deep/numbers.txt" "$src/docs/deep/numbers.txt" >"$src/docs/deep/deeper/twice.txt"
printf 'accents\n' >"$src/données/résumé.txt"
printf 'kanji\n' >"$src/données/日本語/ファイル.txt"
printf 'emoji\n' >"$src/données/😀 smile.txt"
printf 'locked\n' >"$src/docs/locked.txt"
printf 'spaces\n' >"$src/name with  spaces.txt"
# Times with a fraction the archive keeps (100 ns units), one per file.
i=0
while IFS= read -r -d '' f; do
  i=$((i + 1))
  touch -d "2019-0$((i % 9 + 1))-1$((i % 10)) 1$((i % 10)):2$((i % 10)):3$((i % 10)).$(printf '%07d' $((i * 1234567 % 10000000)))" "$f"
done < <(find "$src" -type f -print0)
chmod a-w "$src/docs/locked.txt" "$src/données/résumé.txt"

# name, type, size and (for files) modification time and owner write bit,
# one line per item, sorted
describe() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P|dir\n' \) -o \( -type f -printf '%P|file|%s|%T@|%M\n' \) |
    awk -F'|' -v OFS='|' '{ if ($2 == "file") { $5 = substr($5, 3, 1) } print }' | LC_ALL=C sort)
}
same_bytes() { diff -r "$1" "$2" >/dev/null; }
same_description() {
  local a b
  a=$(describe "$1")
  b=$(describe "$2")
  [ "$a" = "$b" ] || { diff <(echo "$a") <(echo "$b") | head -20 >&2; return 1; }
}

# --- The Linux installer -------------------------------------------------
# (The Windows builds below extract it too.)
setup=$work/setup
(cd "$src" && "$kaz" a --sfx "$sfx" "$setup" . >"$work/add.log" 2>&1)
chmod +x "$setup"
if flavour_wanted native; then
  # The module finds its archive by searching its own file: a copy of the
  # signature inside the module's code would be found first.
  check "the module holds no archive signature" \
    python3 -c "import sys; sys.exit(b'Kaz!\\x1a\\x07\\x00' in open(sys.argv[1], 'rb').read())" "$sfx"
  check "kaz a --sfx makes an installer" [ -s "$setup" ]

  mkdir -p "$work/run"
  (cd "$work/run" && "$setup" -s </dev/null >"$work/run.log" 2>&1)
  rc=$?
  check "installer exits with 0" [ $rc -eq 0 ]
  [ $rc -eq 0 ] || tail -20 "$work/run.log"
  check "installer gives back every byte" same_bytes "$src" "$work/run"
  check "installer gives back names, sizes, times and read-only files" same_description "$src" "$work/run"

  "$kaz" t "$setup" >"$work/t.log" 2>&1
  check "kaz t passes" [ $? -eq 0 ]

  mkdir -p "$work/x/nested"
  "$kaz" x "$setup" "$work/x/nested/dest" >"$work/x.log" 2>&1
  check "kaz x into a missing folder exits with 0" [ $? -eq 0 ]
  check "kaz x gives back the same tree" same_description "$src" "$work/x/nested/dest"
fi

# --- The Windows builds under Wine ----------------------------------------
for flavour in win64 win32; do
  flavour_wanted $flavour || continue
  dir=$win64
  [ $flavour = win32 ] && dir=$win32
  exe=$dir/kaz.exe
  if [ ! -f "$exe" ] || ! command -v wine >/dev/null; then
    echo "skip $flavour: $exe or wine missing"
    continue
  fi
  # shellcheck disable=SC1091
  source "$root/scripts/wine-env.sh"
  if [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ]; then
    echo "skip win32: this kernel runs no 32-bit programs"
    continue
  fi
  out=$work/wine-$flavour
  wine "$exe" x "$(winepath -w "$setup" 2>/dev/null)" "$(winepath -w "$out" 2>/dev/null)" \
    >"$work/$flavour.log" 2>&1 </dev/null
  rc=$?
  check "$flavour kaz.exe x exits with 0" [ $rc -eq 0 ]
  [ $rc -eq 0 ] || tail -20 "$work/$flavour.log"
  check "$flavour kaz.exe x gives back every byte and name" same_bytes "$src" "$out"
  check "$flavour kaz.exe x gives back names, sizes and times" \
    bash -c "diff <(cd '$src' && find . -mindepth 1 -type f -printf '%P %s %T@\n' | LC_ALL=C sort) \
                  <(cd '$out' && find . -mindepth 1 -type f -printf '%P %s %T@\n' | LC_ALL=C sort) >&2"
  wine "$exe" t "$(winepath -w "$setup" 2>/dev/null)" >"$work/$flavour-t.log" 2>&1 </dev/null
  check "$flavour kaz.exe t passes" [ $? -eq 0 ]
done

# --- Other methods: stored, and the best level as one solid stream ---------
for method in "-m0" "-m5 -s"; do
  tag=$(echo "$method" | tr -d ' -')
  inst=$work/setup-$tag
  # shellcheck disable=SC2086
  (cd "$src" && "$kaz" a $method --sfx "$sfx" "$inst" . >"$work/add-$tag.log" 2>&1)
  if flavour_wanted native; then
    check "kaz a $method makes an installer" [ -x "$inst" ]
    mkdir -p "$work/run-$tag"
    (cd "$work/run-$tag" && "$inst" -s </dev/null >"$work/run-$tag.log" 2>&1)
    check "$method installer exits with 0" [ $? -eq 0 ]
    check "$method installer gives back the same tree" same_description "$src" "$work/run-$tag"
    check "$method installer gives back every byte" same_bytes "$src" "$work/run-$tag"
  fi
  for flavour in win64 win32; do
    flavour_wanted $flavour || continue
    dir=$win64
    [ $flavour = win32 ] && dir=$win32
    exe=$dir/kaz.exe
    [ -f "$exe" ] && command -v wine >/dev/null || continue
    source "$root/scripts/wine-env.sh"
    [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ] && continue
    out=$work/wine-$flavour-$tag
    wine "$exe" x "$(winepath -w "$inst" 2>/dev/null)" "$(winepath -w "$out" 2>/dev/null)" \
      >"$work/$flavour-$tag.log" 2>&1 </dev/null
    check "$flavour kaz.exe x of the $method installer exits with 0" [ $? -eq 0 ]
    check "$flavour kaz.exe x of the $method installer gives back every byte" same_bytes "$src" "$out"
  done
done

# --- A damaged copy --------------------------------------------------------
# The 5 MB random file fills most of the archive, so its middle lies in
# that file's packed data.
if flavour_wanted native; then
  damaged=$work/damaged
  cp "$setup" "$damaged"
  size=$(stat -c %s "$damaged")
  middle=$((size - 2600000))
  byte=$(od -An -tu1 -j $middle -N1 "$damaged" | tr -d ' ')
  printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" | dd of="$damaged" bs=1 seek=$middle conv=notrunc 2>/dev/null
  chmod +x "$damaged"
  mkdir -p "$work/damaged-run"
  (cd "$work/damaged-run" && "$damaged" -s </dev/null >"$work/damaged.log" 2>&1)
  rc=$?
  check "damaged installer exits with 3" [ $rc -eq 3 ]
  check "damaged installer names the failed file" grep -q "CRC failed in bin.big.bin" "$work/damaged.log"
  check "damaged installer leaves no partial file" [ ! -e "$work/damaged-run/bin/big.bin" ]
  check "damaged installer still extracts the sound files" same_bytes "$src/docs" "$work/damaged-run/docs"
  "$kaz" t "$damaged" >"$work/damaged-t.log" 2>&1
  check "kaz t of the damaged copy exits with 3" [ $? -eq 3 ]
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all extraction checks passed"
