#!/usr/bin/env bash
# -m5 against -m4 on real programs of this machine: large and small 64-bit
# ELF files and the PE modules the build makes (build/win32, build/win64,
# when built). Per program: the archive's size at -m4 and -m5, the filter's
# gain at each (against the same level with -f-), and xz -6 with and
# without its x86 filter as peers. -m5 must never be larger than -m4.
#   bash bench/m5_vs_m4_bench.sh [KAZ] [program...]
# Lines: one per program, then
#   RESULT m5_vs_m4_programs ours=<bytes at -m5> peer=<bytes at -m4> ratio=<peer/ours>
#   RESULT m5_vs_xz_x86_programs ours=<bytes at -m5> peer=<xz --x86 bytes> ratio=<peer/ours>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kaz=$(realpath "${1:-$root/build/native/kaz}")
shift || true
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for p in /usr/bin/cmake /usr/bin/gdb /usr/bin/ls "$root"/build/win32/kazsfx.exe "$root"/build/win64/kazsfx.exe; do
    [ -f "$p" ] && programs+=("$p")
  done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size() { stat -c %s "$1"; }
packed() {  # the archive's size for one program: $1 program, rest kaz options
  local p=$1; shift
  (cd "$(dirname "$p")" && "$kaz" a "$@" --mtime 2020-01-01 "$work/a.kaz" "$(basename "$p")" >/dev/null) || exit 1
  size "$work/a.kaz"; rm -f "$work/a.kaz"
}
gain() { awk -v with="$1" -v without="$2" 'BEGIN { printf "%.1f", 100 * (without - with) / without }'; }

sum5=0 sum4=0 sumxz=0
printf '%-28s %10s %10s %10s %7s %7s %10s %10s\n' program size m4 m5 gain4% gain5% xz-6 xz-x86
for p in "${programs[@]}"; do
  m4=$(packed "$p" -m4) m4plain=$(packed "$p" -m4 -f-)
  m5=$(packed "$p" -m5) m5plain=$(packed "$p" -m5 -f-)
  xz6=$(xz -6 -c "$p" | wc -c) xzx86=$(xz --x86 --lzma2=preset=6 -c "$p" | wc -c)
  printf '%-28s %10d %10d %10d %7s %7s %10d %10d\n' "$(basename "$(dirname "$p")")/$(basename "$p")" "$(size "$p")" \
    "$m4" "$m5" "$(gain "$m4" "$m4plain")" "$(gain "$m5" "$m5plain")" "$xz6" "$xzx86"
  [ "$m5" -le "$m4" ] || echo "  -m5 is larger than -m4 here" >&2
  sum5=$((sum5 + m5)) sum4=$((sum4 + m4)) sumxz=$((sumxz + xzx86))
done
awk -v o="$sum5" -v p="$sum4" 'BEGIN { printf "RESULT m5_vs_m4_programs ours=%d peer=%d ratio=%.4f\n", o, p, p / o }'
awk -v o="$sum5" -v p="$sumxz" 'BEGIN { printf "RESULT m5_vs_xz_x86_programs ours=%d peer=%d ratio=%.4f\n", o, p, p / o }'
