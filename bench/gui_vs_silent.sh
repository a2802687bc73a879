#!/usr/bin/env bash
# The Windows module's dialog run against its silent run, under Wine, on a
# tree of about 3000 small files: the dialog shows a line per file on its
# message list, which must not make the installation much slower than the
# same installer with -s. Prints
#   RESULT gui_vs_silent ours=<dialog s> peer=<silent s> ratio=<peer/ours>
# (higher is better: ratio 1 is as fast as the silent run; the aim is at
# least 1/1.3 = 0.77). The load average at the start goes to stderr: the
# dialog's drawing suffers more from a busy machine than the silent run.
#   bash bench/gui_vs_silent.sh [win64|win32] [FILES]
# Needs build/native/kaz and build/<flavour>/kazsfx.exe.
set -eu
root=${KAZ_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
flavour=${1:-win64}
files=${2:-3000}
kaz=$root/build/native/kaz
module=${KAZ_GUI_MODULE:-$root/build/$flavour/kazsfx.exe}  # another module to compare with
for f in "$kaz" "$module"; do
  [ -f "$f" ] || { echo "missing $f (bash scripts/build.sh native $flavour)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/kaz-gui-bench.XXXXXX)
export KAZ_WINE_READY=
source "$root/scripts/wine-env.sh"
xvfb_pid=
cleanup() {
  kaz_wine_cleanup
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for n in $(seq 131 170); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || { display=$n; break; }
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# The tree: 30 folders of small text files, 200 to 2200 bytes each.
tree=$work/tree
python3 - "$tree" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20)
words = "alpha beta gamma delta install archive folder window message list line".split()
for i in range(count):
    folder = os.path.join(root, "dir%02d" % (i % 30))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(200, 2200)
    text = " ".join(rng.choice(words) for _ in range(size // 5))[:size]
    with open(os.path.join(folder, "file%05d.txt" % i), "w") as f:
        f.write(text)
PY
# Silent=2: the dialog shows and installs by itself, as a user pressing
# Install at once would see it; -s on the command line overrides it.
printf 'Silent=2\r\nPath=%s\r\n' "$(winpath "$work/dest")" >"$work/script.txt"
(cd "$tree" && "$kaz" a -m3 -z "$work/script.txt" --sfx "$module" "$work/setup.exe" . >/dev/null)
wine=/usr/lib/wine/wine64
[ "$flavour" = win32 ] && wine=wine
"$wine" cmd /c exit 0 >/dev/null 2>&1 || true  # the prefix, made before anything is timed

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
now() { date +%s.%N; }
run_dialog() {
  rm -rf "$work/dest"
  local start end
  start=$(now)
  "$wine" "$(winpath "$work/setup.exe")" >/dev/null 2>&1 || { echo "the dialog run failed" >&2; exit 1; }
  end=$(now)
  echo "$end - $start" | bc
}
run_silent() {
  rm -rf "$work/dest"
  local start end
  start=$(now)
  "$wine" "$(winpath "$work/setup.exe")" -s >/dev/null 2>&1
  end=$(now)
  echo "$end - $start" | bc
}
# Best of two runs each, so that one disturbed run on a shared machine does
# not decide.
best() { printf '%s\n' "$@" | sort -g | head -1; }
ours=$(best "$(run_dialog)" "$(run_dialog)")
count=$(find "$work/dest" -type f | wc -l)
[ "$count" -eq "$files" ] || { echo "the dialog run installed $count of $files files" >&2; exit 1; }
peer=$(best "$(run_silent)" "$(run_silent)")
ratio=$(echo "scale=3; $peer / $ours" | bc)
printf 'RESULT gui_vs_silent ours=%.2f peer=%.2f ratio=%s\n' "$ours" "$peer" "$ratio"
