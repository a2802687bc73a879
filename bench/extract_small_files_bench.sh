#!/usr/bin/env bash
# Many small files: the Linux installer against tar on the same files, in
# the same folder of the same disk, each run into a fresh folder after the
# same warm-up (the installer and the tarball read once, so both come from
# the page cache). Files of 1 KiB, 1000 to a folder; the stored installer
# against tar -xf of a plain tarball, the -m3 installer against tar -xzf.
# Best of three runs each, wall-clock files per second; the system's
# writeback makes single runs swing, so the installer's system calls per
# file (strace -c, when strace is there) are printed too.
#   bash bench/extract_small_files_bench.sh [BUILD] [files, default 100000]
# Lines:
#   RESULT extract_stored_small_vs_tar ours=<files/s> peer=<files/s> ratio=<ours/peer>
#   RESULT extract_m3_small_vs_tar_gz ours=<files/s> peer=<files/s> ratio=<ours/peer>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/native}")
count=${2:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/kaz_small.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
python3 - "$work/src/files" "$count" <<'PY'
import os, sys
out, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(out, "%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%06d.txt" % i), "wb") as f:
        f.write((("file %d line\n" % i) * 100).encode()[:1024])
PY
(cd "$work/src" && "$build/kaz" a -m0 --sfx "$build/kazsfx" "$work/stored.run" files >/dev/null &&
  "$build/kaz" a -m3 --sfx "$build/kazsfx" "$work/m3.run" files >/dev/null &&
  tar -cf "$work/files.tar" files && gzip -6 -c "$work/files.tar" >"$work/files.tar.gz")
rm -rf "$work/src"

# Best wall time of three runs of "$@" in a fresh folder, in seconds.
best() {
  local t b=""
  for run in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out" && sync
    t=$( (cd "$work/out" && /usr/bin/time -f %e -o "$work/t" "$@" >/dev/null 2>&1); cat "$work/t")
    b=$(awk -v a="$t" -v b="$b" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$b"
}
rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.0f", n / (s > 0 ? s : 0.001) }'; }
calls() {  # system calls per extracted file
  command -v strace >/dev/null || { echo "-"; return; }
  rm -rf "$work/out" && mkdir "$work/out"
  (cd "$work/out" && strace -c -f -o "$work/strace" "$@" >/dev/null 2>&1) || true
  awk -v n="$count" '$NF == "total" { printf "%.1f", $(NF - 2) / n }' "$work/strace"
}
cat "$work"/*.run "$work"/files.tar* >/dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $count files of 1 KiB"
ts=$(best "$work/stored.run" -s) tt=$(best tar -xf "$work/files.tar")
tm=$(best "$work/m3.run" -s) tz=$(best tar -xzf "$work/files.tar.gz")
echo "stored installer ${ts}s ($(calls "$work/stored.run" -s) calls per file), tar -xf ${tt}s ($(calls tar -xf "$work/files.tar") calls per file)"
echo "-m3 installer ${tm}s ($(calls "$work/m3.run" -s) calls per file), tar -xzf ${tz}s"
awk -v o="$(rate "$ts")" -v p="$(rate "$tt")" 'BEGIN { printf "RESULT extract_stored_small_vs_tar ours=%d peer=%d ratio=%.3f\n", o, p, o / p }'
awk -v o="$(rate "$tm")" -v p="$(rate "$tz")" 'BEGIN { printf "RESULT extract_m3_small_vs_tar_gz ours=%d peer=%d ratio=%.3f\n", o, p, o / p }'
