#!/usr/bin/env bash
# Times korvex-cli's script inputs against what a script would otherwise run, on 16,000 entries
# (4 KiB each unless ENTRY_BYTES says otherwise) built in a temporary folder, and prints the ratios:
#   replace --from DIR of 16,000 files into an archive that holds them   vs  cp -r of the folder
#                                          and a sync of the copy, as replace flushes (target <= 1.2x)
#   replace --from DIR                     vs  cp -r alone (for comparison)
#   diff of two 16,000-entry archives      vs  cmp of the two files (both read every byte)
# Each figure is the median of five runs.
#   bench/scripts_bench.sh [COUNT] [ENTRY_BYTES]
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=${1:-16000}
entryBytes=${2:-4096}
runs=5
report_width=30

bench_start korvex-bench bench_make_archive
cd "$work"

echo "Building the fixtures in $work ..."
"$build/bench/bench_make_archive" --no-files --entry-bytes "$entryBytes" "$work" "$count" 0
mkdir files
"$cli" extract --yes big.img --to files --all >/dev/null 2>&1
[ "$(find files -type f | wc -l)" -eq "$count" ] || { echo "the fixture has the wrong count" >&2; exit 1; }
cp big.img other.img
sync

copyAll() { cp -r files copy; }
copyAllSync() { cp -r files copy && sync copy/*; }
replaceFrom() { "$cli" replace --yes target.img --from files; }
k=(); c=(); s=()
for _ in $(seq $runs); do
  rm -rf copy; sync
  timed copyAll; c+=("$last")
  rm -rf copy; sync
  timed copyAllSync; s+=("$last")
  rm -rf copy; cp big.img target.img; sync
  timed replaceFrom; k+=("$last")
  rm -f target.img; sync
done
report "replace --from ($count files)" "$(median "${k[@]}")" "$(median "${s[@]}")" "cp -r+sync" 1.2
report "replace --from ($count files)" "$(median "${k[@]}")" "$(median "${c[@]}")" "cp -r"

diffBoth() { "$cli" diff big.img other.img; }
cmpBoth() { cmp big.img other.img; }
k=(); c=()
for _ in $(seq $runs); do
  timed cmpBoth; c+=("$last")
  allowed=1 timed diffBoth; k+=("$last")
done
report "diff ($count entries)" "$(median "${k[@]}")" "$(median "${c[@]}")" "cmp"
