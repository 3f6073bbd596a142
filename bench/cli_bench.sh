#!/usr/bin/env bash
# Times korvex-cli against what a user would otherwise run, on a San Andreas-sized archive
# (16,000 entries, about 1 GiB) built in a temporary folder, and prints the ratios:
#   rebuild                      vs  cp + sync + mv onto the old file + sync of the folder,
#                                    the same replacement done by hand     (target <= 1.0x)
#   rebuild                      vs  cp + sync of the same file (for comparison)
#   extract all 16,000 entries   vs  tar -x of the same files              (target <= 1.0x)
#   extract --all                vs  tar -x of the same files              (target <= 1.0x)
#   replace 1,000 files          vs  writing their bytes with cat and flushing them, as replace
#                                    flushes the archive                   (target <= 1.2x)
#   replace 1,000 files          vs  cat alone (for comparison)
# Each rebuild starts from a fresh copy of the archive with its holes, and, like the mv, frees
# the file it replaces. Each figure is the median of five runs. Needs about 5 GiB free in $TMPDIR
# (default /tmp).
#   bench/cli_bench.sh [COUNT] [REPLACE] [ENTRY_BYTES]
# With ENTRY_BYTES every entry has that size and only the rebuild is timed, e.g. 500000 0 2048 for
# half a million 2 KiB entries (target <= 1.1x the replacement by hand).
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=${1:-16000}
replaceCount=${2:-1000}
entryBytes=${3:-}
runs=5

bench_start korvex-bench bench_make_archive
cd "$work"

echo "Building the fixtures in $work ..."
if [ -n "$entryBytes" ]; then
  "$build/bench/bench_make_archive" --no-files --entry-bytes "$entryBytes" "$work" "$count" 0
else
  "$build/bench/bench_make_archive" "$work" "$count" "$replaceCount"
  tar -cf files.tar -C files .
  mapfile -t names <names.txt
  mapfile -t replacements < <(ls -1 replace | sed 's|^|replace/|')
fi
sync

copyAndSync() { cp big.img copy.img && sync copy.img; }
copySyncMove() { cp big.img copy.img && sync copy.img && mv copy.img old.img && sync .; }
k=(); c=(); m=()
for _ in $(seq $runs); do
  rm -f copy.img; sync
  timed copyAndSync; c+=("$last")
  rm -f copy.img; cp big.img old.img; sync
  timed copySyncMove; m+=("$last")
  rm -f old.img; cp big.img fresh.img; sync
  timed "$cli" rebuild --yes fresh.img; k+=("$last")
  rm -f fresh.img; sync
done
rm -f copy.img old.img
target=1.0
[ -n "$entryBytes" ] && target=1.1
report "rebuild (same replacement by hand)" "$(median "${k[@]}")" "$(median "${m[@]}")" "cp+sync+mv" "$target"
report "rebuild" "$(median "${k[@]}")" "$(median "${c[@]}")" "cp+sync"
[ -n "$entryBytes" ] && exit 0

untar() { tar -xf files.tar -C x; }
# againstUntar WHAT COMMAND: COMMAND, which extracts every entry into x, against tar -x of the
# same files, each into an empty x.
againstUntar() {
  local k=() c=()
  for _ in $(seq $runs); do
    rm -rf x && mkdir x && sync
    timed untar; c+=("$last")
    rm -rf x && mkdir x && sync
    timed "$2"; k+=("$last")
  done
  [ "$(find x -type f | wc -l)" -eq "$count" ] || { echo "$1 wrote the wrong number of files" >&2; exit 1; }
  rm -rf x
  report "$1" "$(median "${k[@]}")" "$(median "${c[@]}")" "tar -x" 1.0
}
extractAll() { "$cli" extract --yes big.img --to x "${names[@]}"; }
againstUntar "extract $count entries" extractAll
extractEverything() { "$cli" extract --yes big.img --to x --all; }
againstUntar "extract --all" extractEverything

replaceAll() { "$cli" replace --yes big.img "${replacements[@]}"; }
catAll() { cat "${replacements[@]}" >cat.out; }
catAllSync() { cat "${replacements[@]}" >cat.out && sync cat.out; }
k=(); c=(); s=()
for _ in $(seq $runs); do
  rm -f cat.out; sync
  timed catAll; c+=("$last")
  rm -f cat.out; sync
  timed catAllSync; s+=("$last")
  sync
  timed replaceAll; k+=("$last")
done
# Replace flushes the archive before it reports; cat alone leaves its bytes in the page cache.
report "replace $replaceCount files" "$(median "${k[@]}")" "$(median "${s[@]}")" "cat+sync" 1.2
report "replace $replaceCount files" "$(median "${k[@]}")" "$(median "${c[@]}")" "cat"
