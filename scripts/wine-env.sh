# Sourced: a fresh Wine prefix for this run, in a temporary folder, with HOME
# pointing there too so that nothing a test does reaches the real home. The
# folder (over a gigabyte once Wine has filled it) goes when the shell that
# made it exits.
if [ -z "${KAZ_WINE_READY:-}" ]; then
  KAZ_WINE_TMP=$(mktemp -d /tmp/kaz-wine.XXXXXX)
  export WINEPREFIX=$KAZ_WINE_TMP/prefix
  export HOME=$KAZ_WINE_TMP/home
  mkdir -p "$HOME"
  export WINEDEBUG=-all
  # No browser engine offline: keep Wine from offering to download one.
  export WINEDLLOVERRIDES="mshtml="
  export KAZ_WINE_READY=1
  # Some kernels run no 32-bit programs at all (no IA-32 emulation): Wine's
  # 32-bit loader then fails with "Exec format error", and the wine command,
  # which prefers it, fails for 64-bit programs too. There the 64-bit loader
  # runs everything that is 64-bit, and 32-bit Windows programs run only
  # inside scripts/with-i386-qemu.sh, with a prefix made there (this file
  # sourced inside it sees a working 32-bit loader).
  # KAZ_WINE is the loader as a program, for callers that start it through
  # env or exec, where a shell function is not seen.
  if /usr/lib/wine/wine --version >/dev/null 2>&1 || ! [ -x /usr/lib/wine/wine64 ]; then
    export KAZ_WINE32_RUNS=1
    export KAZ_WINE=wine
  else
    export KAZ_WINE32_RUNS=0
    export KAZ_WINE=/usr/lib/wine/wine64
    export WINELOADER=/usr/lib/wine/wine64
    wine() { /usr/lib/wine/wine64 "$@"; }
    winepath() { /usr/lib/wine/wine64 winepath.exe "$@"; }
    wineboot() { /usr/lib/wine/wine64 wineboot.exe "$@"; }
    export -f wine winepath wineboot
  fi
  kaz_wine_cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    # -k only asks the server to end: until it has, it may still be
    # writing the registry into the prefix being removed.
    wineserver -w >/dev/null 2>&1 || true
    # Under qemu a Wine process may still be ending after the server has:
    # once more after a moment.
    rm -rf "$KAZ_WINE_TMP" 2>/dev/null || { sleep 2; rm -rf "$KAZ_WINE_TMP"; }
  }
  # Keep whatever the caller already does at exit.
  kaz_previous_exit_trap=$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT$/\1/")
  trap "${kaz_previous_exit_trap:+$kaz_previous_exit_trap; }kaz_wine_cleanup" EXIT
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
