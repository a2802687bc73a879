# Shared by the installer end-to-end scripts (tests/e2e/install_*.sh):
# a work folder with its own HOME, XDG folders and TMPDIR, so that nothing
# an installer does reaches the real home; helpers to build installers and
# to report checks as "ok <check>" / "FAIL <check>".
set -u
root=${KAZ_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
kaz=$root/build/native/kaz
sfx=$root/build/native/kazsfx
if [ ! -x "$kaz" ] || [ ! -x "$sfx" ]; then
  echo "FAIL build/native/kaz and build/native/kazsfx are needed (bash scripts/build.sh native)"
  exit 1
fi

work=$(mktemp -d /tmp/kaz-e2e-install.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$work/config
export XDG_DATA_HOME=$work/data
export XDG_DESKTOP_DIR=$work/desktop
export TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
# shellcheck source=checks.bash
source "$(dirname "${BASH_SOURCE[0]}")/checks.bash"

# make_installer OUT SCRIPT_TEXT PAYLOAD_FOLDER: the payload's contents,
# the script as the comment.
make_installer() {
  local out=$1 script=$2 payload=$3
  printf '%s' "$script" >"$work/comment.txt"
  (cd "$payload" && "$kaz" a -z "$work/comment.txt" --sfx "$sfx" "$out" . >/dev/null) || return 1
  chmod +x "$out"
}

# waits up to 10 s for a file that a program not awaited by the installer
# writes; true when it appeared.
wait_for() {
  local i
  for i in $(seq 1 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# start_display FIRST LAST: a virtual display of this script's own, the
# first free number in FIRST..LAST, as DISPLAY; stopped at exit. Even a
# silent run of a Windows installer creates its (hidden) dialog.
start_display() {
  local n display=
  for n in $(seq "$1" "$2"); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || { display=$n; break; }
  done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  local pid=$!
  trap "$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT$/\1/"); kill $pid 2>/dev/null" EXIT
  export DISPLAY=":$display"
}
