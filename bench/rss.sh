#!/usr/bin/env bash
# Peak resident memory of extraction and compression, one line per case:
#   RESULT rss_<case> ours=<MB>
# stored / lz: an entry of KAZ_RSS_MB MiB (1024 by default) stored and at
# -m3, extracted by kaz x and by the Linux installer (the larger of the two);
# ppm: a text entry at -mppm (its model asks for 16 MB); kaz_m5: kaz a -m5
# of the mixed corpus (/work/corpus/mixed; KAZ_CORPUS the folder). Targets: at most
# 16 MB stored, 24 MB LZ, the PPM model + 16 MB. The data is generated in a
# temporary folder (about 3 x KAZ_RSS_MB of disk) and removed.
#   bash bench/rss.sh            (needs build/native: bash scripts/build.sh native)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
kaz=$root/build/native/kaz
sfx=$root/build/native/kazsfx
mb=${KAZ_RSS_MB:-1024}
corpus=${KAZ_CORPUS:-/work/corpus}
[ -x "$kaz" ] && [ -x "$sfx" ] || { echo "build/native/kaz and kazsfx are needed" >&2; exit 1; }
work=$(mktemp -d /tmp/kaz-rss.XXXXXX)
trap 'rm -rf "$work"' EXIT

# peak COMMAND...: the command's peak resident memory in MB (one decimal).
peak() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/err" </dev/null || {
    echo "failed: $*" >&2
    cat "$work/err" >&2
  }
  awk '{printf "%.1f", $1 / 1024}' "$work/rss"
}

# extracted CASE: the larger peak of kaz x and the installer for
# $work/CASE.run, which holds $work/in/.
extracted() {
  local name=$1 a b
  rm -rf "$work/out"
  mkdir -p "$work/out"
  a=$(peak "$kaz" x "$work/$name.run" "$work/out")
  rm -rf "$work/out"
  mkdir -p "$work/out"
  b=$(cd "$work/out" && peak "$work/$name.run" -s)
  rm -rf "$work/out"
  echo "RESULT rss_$name ours=$(awk -v a="$a" -v b="$b" 'BEGIN { print (a > b ? a : b) }')"
}

mkdir -p "$work/in"
# Compressible but not trivially: the corpus over and over, cut to size.
python3 - "$work/in/big.bin" "$mb" "$corpus" <<'PY'
import os, sys
out, mb, corpus = sys.argv[1], int(sys.argv[2]), sys.argv[3]
chunks = []
for folder, _, names in sorted(os.walk(corpus)):
    for n in sorted(names):
        chunks.append(open(os.path.join(folder, n), "rb").read())
block = b"".join(chunks)[: 64 << 20] or os.urandom(1 << 20)
left = mb << 20
with open(out, "wb") as f:
    i = 0
    while left > 0:
        # Each pass shifted by a byte: nothing but the window's own matches.
        piece = (bytes([i & 0xFF]) + block)[:left]
        f.write(piece)
        left -= len(piece)
        i += 1
PY
for row in "stored -m0" "lz -m3"; do
  read -r name option <<<"$row"
  (cd "$work/in" && "$kaz" a "$option" --sfx "$sfx" "$work/$name.run" big.bin >/dev/null)
  extracted "$name"
  rm -f "$work/$name.run"
done
rm -f "$work/in/big.bin"

# PPM: text, 64 MiB of it.
find /usr/share -name '*.txt' -o -name '*.pl' -o -name '*.pm' 2>/dev/null | sort | head -3000 |
  xargs cat 2>/dev/null | head -c $((64 << 20)) >"$work/in/text.txt"
(cd "$work/in" && "$kaz" a -mppm --sfx "$sfx" "$work/ppm.run" text.txt >/dev/null)
extracted ppm

echo "RESULT rss_kaz_m5 ours=$(cd "$corpus" && peak "$kaz" a -m5 "$work/m5.kaz" mixed)"
