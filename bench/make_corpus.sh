#!/usr/bin/env bash
# Builds the benchmark corpora from this machine's own files, the same way
# every time (sorted lists, fixed size caps):
#   text   - documentation and licences under /usr/share/doc and /usr/share/common-licenses
#   binary - x86 programs and libraries from /usr/bin and /usr/lib
#   mixed  - the two interleaved file by file
# Usage: make_corpus.sh [OUTDIR] [MiB per corpus, default 32]
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)/corpus}
cap=$(( ${2:-32} * 1024 * 1024 ))
mkdir -p "$out"

collect() {  # $1 out file, $2 the folders (space-separated); rest: find filters
  local dest=$1 roots=$2; shift 2
  if [ -s "$dest" ] && [ "$(stat -c %s "$dest")" -ge "$cap" ]; then return; fi
  : >"$dest"
  find $roots -type f -size -8M "$@" 2>/dev/null | LC_ALL=C sort | while read -r f; do
    [ -r "$f" ] || continue
    cat "$f" >>"$dest" 2>/dev/null || true
    [ "$(stat -c %s "$dest")" -ge "$cap" ] && break
  done || true  # the list is cut short on purpose once the cap is reached
  truncate -s "$cap" "$dest"
}

collect "$out/text" "/usr/share/doc /usr/share/common-licenses" ! -name '*.gz' ! -name '*.png' ! -name '*.gif' ! -name '*.jpg' ! -name '*.svgz' ! -name '*.pdf'
collect "$out/binary" "/usr/bin /usr/lib/x86_64-linux-gnu" \( -path '/usr/bin/*' -o -name '*.so*' \)
# Mixed: 256 KiB pieces of each in turn.
if [ ! -s "$out/mixed" ]; then
  python3 - "$out" "$cap" <<'PY'
import sys
out, cap = sys.argv[1], int(sys.argv[2])
t = open(f"{out}/text", "rb").read(); b = open(f"{out}/binary", "rb").read()
piece = 256 * 1024; res = bytearray(); i = 0
while len(res) < cap:
    res += t[i:i+piece]; res += b[i:i+piece]; i += piece
open(f"{out}/mixed", "wb").write(bytes(res[:cap]))
PY
fi
ls -l "$out"
