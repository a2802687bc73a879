#!/usr/bin/env bash
# Links and hard links standing in the destination: the Linux installer,
# `kaz x` and `kaz.exe x` under Wine must write nothing through them. The
# destination holds a link to a folder outside (sub), a dangling link at a
# file's name, and a file hard-linked with one outside. KAZ_E2E_FLAVOURS
# chooses the builds (lib/flavours.bash).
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
work=$(mktemp -d /tmp/kaz-e2e-hostile.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "ok $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

src=$work/src
mkdir -p "$src/sub/new/deeper"
echo "through the link" >"$src/sub/x"
echo "further" >"$src/sub/new/deeper/x"
echo "archive data" >"$src/shared.txt"
echo "archive data" >"$src/dangling.txt"
echo "inside" >"$src/ok.txt"
printf 'Overwrite\n' >"$work/comment.txt"
(cd "$src" && "$kaz" a -z "$work/comment.txt" --sfx "$sfx" "$work/setup" . >"$work/add.log" 2>&1)
check "kaz a makes the installer" [ -x "$work/setup" ]

# A destination with its traps, and the outside they lead to.
prepare() {  # prepare NAME: $work/NAME/dest and $work/NAME/outside
  local d=$work/$1
  mkdir -p "$d/dest" "$d/outside"
  ln -s "$d/outside" "$d/dest/sub"
  ln -s "$d/outside/target.txt" "$d/dest/dangling.txt"
  # Not the size of the archive's file: a file of the same size and time
  # would be kept as the same file, and the link would not be tested.
  echo "outside data, longer" >"$d/outside/shared.txt"
  ln "$d/outside/shared.txt" "$d/dest/shared.txt"
}
outside_untouched() {  # outside_untouched NAME
  local o=$work/$1/outside
  [ "$(cd "$o" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')" = "./shared.txt " ] &&
    [ "$(cat "$o/shared.txt")" = "outside data, longer" ]
}

if flavour_wanted native; then
  prepare installer
  (cd "$work/installer/dest" && "$work/setup" -s </dev/null >"$work/installer.log" 2>&1)
  check "the installer reports the entries it cannot create (exit 9)" [ $? -eq 9 ]
  check "the installer writes nothing outside the destination" outside_untouched installer
  check "the installer replaces the hard-linked file" grep -qx "archive data" "$work/installer/dest/shared.txt"
  check "the installer replaces the dangling link by a file" \
    bash -c "[ ! -L '$work/installer/dest/dangling.txt' ] && grep -qx 'archive data' '$work/installer/dest/dangling.txt'"
  check "the installer extracts the rest" grep -qx inside "$work/installer/dest/ok.txt"

  prepare kaz
  echo a | "$kaz" x "$work/setup" "$work/kaz/dest" >"$work/kaz.log" 2>&1
  check "kaz x exits with 9" [ $? -eq 9 ]
  check "kaz x writes nothing outside the destination" outside_untouched kaz
  check "kaz x replaces the hard-linked file" grep -qx "archive data" "$work/kaz/dest/shared.txt"
fi

for flavour in win64 win32; do
  flavour_wanted $flavour || continue
  exe=$win64/kaz.exe
  [ $flavour = win32 ] && exe=$win32/kaz.exe
  if [ ! -f "$exe" ] || ! command -v wine >/dev/null; then
    echo "skip $flavour: $exe or wine missing"
    continue
  fi
  # shellcheck disable=SC1091
  source "$root/scripts/wine-env.sh"
  if [ $flavour = win32 ] && [ "$KAZ_WINE32_RUNS" != 1 ]; then
    echo "skip win32: this kernel runs no 32-bit programs (scripts/with-i386-qemu.sh does)"
    continue
  fi
  prepare $flavour
  echo a | wine "$exe" x "$(winepath -w "$work/setup" 2>/dev/null)" \
    "$(winepath -w "$work/$flavour/dest" 2>/dev/null)" >"$work/$flavour.log" 2>&1
  rc=$?
  check "$flavour kaz.exe x under Wine reports the entries it cannot create (exit 9, got $rc)" [ $rc -eq 9 ]
  check "$flavour kaz.exe x under Wine writes nothing outside the destination" outside_untouched $flavour
  check "$flavour kaz.exe x under Wine replaces the hard-linked file" \
    grep -qx "archive data" "$work/$flavour/dest/shared.txt"
  outside_untouched $flavour || { ls -la "$work/$flavour/outside" "$work/$flavour/dest"; cat "$work/$flavour.log"; }
  check "$flavour kaz.exe x under Wine extracts the rest" grep -qx inside "$work/$flavour/dest/ok.txt"
done

echo "$failures failed"
[ $failures -eq 0 ]
