#!/bin/bash
# Runs one fuzz target for a set time and keeps what it learnt:
#   scripts/fuzz-campaign.sh TARGET SECONDS     (TARGET: lz_decoder or fuzz_lz_decoder)
# Builds the fuzz flavour when the target is missing, fuzzes from the
# target's corpus (fuzz/corpus/<target>) with every core but one, stops on
# the first finding and prints the reproducer's path, and otherwise merges
# the grown corpus back into fuzz/corpus/<target>, minimised (-merge=1).
# Prints executions, executions per second and the corpus size. A finding
# belongs in tests/data/fuzz-regressions/<target>/ (tests/fuzz replays it)
# before the fault is fixed. Exit code: 0 no finding, 1 a finding, 2 usage.
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 TARGET SECONDS" >&2; exit 2; }
name=${1#fuzz_}
seconds=$2
binary=build/fuzz/fuzz_$name
corpus=fuzz/corpus/$name
if [ ! -x "$binary" ]; then
  KAZ_JOBS=${KAZ_JOBS:-2} bash scripts/build.sh fuzz >/dev/null || { echo "fuzz build failed" >&2; exit 2; }
fi
[ -x "$binary" ] || { echo "no fuzz target $name (build/fuzz/fuzz_*)" >&2; exit 2; }
mkdir -p "$corpus"

stamp=$(date -u +%Y%m%d-%H%M%S)
out=build/fuzz-campaigns/$name-$stamp
mkdir -p "$out/grown" "$out/findings"
jobs=$(($(nproc) > 1 ? $(nproc) - 1 : 1))
# The limits: a run of 10 s or 2 GB is a finding (a hang, a memory bomb).
flags=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/findings/")
echo "fuzz_$name: $seconds s, $jobs job(s), log $out/fuzz.log"
if [ "$jobs" -gt 1 ]; then
  # Workers share the grown corpus; the first finding ends them all.
  "$binary" "${flags[@]}" -max_total_time="$seconds" -fork="$jobs" "$out/grown" "$corpus" >"$out/fuzz.log" 2>&1
else
  "$binary" "${flags[@]}" -max_total_time="$seconds" "$out/grown" "$corpus" >"$out/fuzz.log" 2>&1
fi
status=$?

findings=$(find "$out/findings" -type f | head -5)
if [ -n "$findings" ] || [ $status -ne 0 ]; then
  grep -E "ERROR|SUMMARY|==[0-9]+==" "$out/fuzz.log" | head -10
  echo "FINDING in fuzz_$name (exit $status); reproducer(s):"
  for f in $findings; do echo "  $f"; done
  echo "replay: $binary <reproducer>; keep it: cp <reproducer> tests/data/fuzz-regressions/$name/"
  exit 1
fi

# The grown corpus, minimised together with the old one, replaces it.
merged=$out/merged
mkdir -p "$merged"
"$binary" -merge=1 -rss_limit_mb=2048 -timeout=10 -max_len=65536 "$merged" "$corpus" "$out/grown" >"$out/merge.log" 2>&1 || {
  echo "merge failed, corpus left as it was: $out/merge.log" >&2
  exit 1
}
if [ -n "$(ls -A "$merged")" ]; then
  rm -f "$corpus"/*
  cp "$merged"/* "$corpus"/
fi

# -fork prints its totals as "#N ... exec/s: E"; a single job the final stats.
executed=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$out/fuzz.log" | grep -oE '[0-9]+$' |
  awk '{s+=$1} END {print s+0}')
[ "$executed" -gt 0 ] || executed=$(grep -oE '^#[0-9]+' "$out/fuzz.log" | tail -1 | tr -d '#')
persec=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$out/fuzz.log" | grep -oE '[0-9]+$' | awk '{s+=$1} END {if (NR) print s}')
[ -n "$persec" ] || persec=$(grep -oE 'exec/s: *[0-9]+' "$out/fuzz.log" | tail -1 | grep -oE '[0-9]+$')
files=$(find "$corpus" -type f | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
echo "fuzz_$name: ${executed:-?} executions in $seconds s, ${persec:-?} exec/s, corpus $files files, $bytes bytes"
