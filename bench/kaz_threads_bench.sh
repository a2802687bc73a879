#!/usr/bin/env bash
# kaz a on every core: the mixed corpus (bench/make_corpus.sh, or
# /work/corpus) cut into 1 MiB files, packed by kaz a -m3 (all cores)
# against gzip -6 run once per file, one after the other (each file its
# own process and .gz, as kaz makes each file its own entry); then -m5 on
# the first few of the files at -T1 against all cores. Wall-clock MB/s of
# input, and user+sys CPU seconds beside them, with the load average: the
# machine may be shared.
#   bash bench/kaz_threads_bench.sh [KAZ] [CORPUS FILE] [files for -m5, default 8]
# Lines:
#   RESULT kaz_m3_vs_gzip6 ours=<MB/s> peer=<MB/s> ratio=<ours/peer>
#   RESULT kaz_m5_threads ours=<MB/s all cores> peer=<MB/s at -T1> ratio=<ours/peer>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kaz=$(realpath "${1:-$root/build/native/kaz}")
corpus=${2:-}
if [ -z "$corpus" ]; then
  for c in "$root/bench/corpus/mixed" /work/corpus/mixed; do [ -f "$c" ] && { corpus=$c; break; }; done
fi
[ -f "$corpus" ] || { echo "no mixed corpus: run bench/make_corpus.sh" >&2; exit 1; }
m5files=${3:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/m5" "$work/gz"
(cd "$work/in" && split -b 1M -d -a 3 "$corpus" part)
for f in $(ls "$work/in" | head -n "$m5files"); do cp "$work/in/$f" "$work/m5/"; done
bytes=$(cat "$work"/in/* | wc -c)
m5bytes=$(cat "$work"/m5/* | wc -c)

# Runs a command, prints "wall cpu" in seconds (cpu: user+sys of it and its children).
timed() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$work/time"
}
mbs() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.2f", b / 1e6 / (s > 0 ? s : 0.001) }'; }

cat >"$work/gzip_each.sh" <<'SH'
for f in "$1"/*; do gzip -6 -c "$f" >"$2/$(basename "$f").gz"; done
SH
# Warm the page cache for both sides.
cat "$work"/in/* >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); processors: $(nproc)"
read -r kw kc <<<"$(timed "$kaz" a -m3 "$work/m3.kaz" "$work/in")"
read -r gw gc <<<"$(timed bash "$work/gzip_each.sh" "$work/in" "$work/gz")"
echo "kaz a -m3: $(mbs "$bytes" "$kw") MB/s (${kw}s wall, ${kc}s cpu), $(stat -c %s "$work/m3.kaz") bytes"
echo "gzip -6 per file: $(mbs "$bytes" "$gw") MB/s (${gw}s wall, ${gc}s cpu), $(cat "$work"/gz/* | wc -c) bytes"
awk -v o="$(mbs "$bytes" "$kw")" -v p="$(mbs "$bytes" "$gw")" \
  'BEGIN { printf "RESULT kaz_m3_vs_gzip6 ours=%.2f peer=%.2f ratio=%.3f\n", o, p, o / p }'

read -r w1 c1 <<<"$(timed "$kaz" a -m5 -T1 "$work/m5_1.kaz" "$work/m5")"
read -r wn cn <<<"$(timed "$kaz" a -m5 "$work/m5_n.kaz" "$work/m5")"
cmp -s "$work/m5_1.kaz" "$work/m5_n.kaz" || echo "the archives differ between -T1 and all cores" >&2
echo "kaz a -m5 -T1: ${w1}s wall, ${c1}s cpu; all cores: ${wn}s wall, ${cn}s cpu ($m5files files)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v o="$(mbs "$m5bytes" "$wn")" -v p="$(mbs "$m5bytes" "$w1")" \
  'BEGIN { printf "RESULT kaz_m5_threads ours=%.2f peer=%.2f ratio=%.3f\n", o, p, o / p }'
