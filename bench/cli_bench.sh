#!/usr/bin/env bash
# Times korvex-cli against what a user would otherwise run, on a San Andreas-sized archive
# (16,000 entries, about 1 GiB) built in a temporary folder, and prints the ratios:
#   rebuild                      vs  cp + sync of the same file        (target <= 1.2x)
#   extract all 16,000 entries   vs  tar -x of the same files          (target <= 1.2x)
#   extract --all                vs  tar -x of the same files          (target <= 1.0x)
#   replace 1,000 files          vs  writing their bytes with cat      (target <= 1.5x)
# A second rebuild line compares with the whole replacement a user would script by hand:
# cp + sync + mv onto the old file + sync of the folder, which also pays for freeing the old file.
# Each figure is the best of five runs. Needs about 5 GiB free in $TMPDIR (default /tmp).
#   bench/cli_bench.sh [COUNT] [REPLACE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-16000}
replaceCount=${2:-1000}
runs=5

build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_GUI=OFF \
  -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex-cli bench_make_archive >/dev/null
cli="$build/cli/korvex-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Building the fixtures in $work ..."
"$build/bench/bench_make_archive" "$work" "$count" "$replaceCount"
tar -cf files.tar -C files .
mapfile -t names <names.txt
mapfile -t replacements < <(ls -1 replace | sed 's|^|replace/|')
sync

now() { date +%s%N; }
# Runs "$@" and leaves the seconds it took in $last; a failure ends the benchmark.
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
  end=$(now)
  last=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}
best() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
report() { # what, korvex, reference, reference name, target
  local r
  r=$(ratio "$2" "$3")
  printf '%-34s korvex-cli %7.3f s   %-10s %7.3f s   ratio %5.2fx (target <= %s)\n' \
    "$1" "$2" "$4" "$3" "$r" "$5"
}

copyAndSync() { cp big.img copy.img && sync copy.img; }
copySyncMove() { cp big.img copy.img && sync copy.img && mv copy.img old.img && sync .; }
k=(); c=(); m=()
for _ in $(seq $runs); do
  rm -f copy.img; sync
  timed copyAndSync; c+=("$last")
  rm -f copy.img; cp big.img old.img; sync
  timed copySyncMove; m+=("$last")
  rm -f old.img; sync
  timed "$cli" rebuild --yes big.img; k+=("$last")
done
rm -f copy.img old.img
report "rebuild" "$(best "${k[@]}")" "$(best "${c[@]}")" "cp+sync" 1.2
report "rebuild (same replacement by hand)" "$(best "${k[@]}")" "$(best "${m[@]}")" "cp+sync+mv" 1.2

extractAll() { "$cli" extract --yes big.img --to x "${names[@]}"; }
untar() { tar -xf files.tar -C x; }
k=(); c=()
for _ in $(seq $runs); do
  rm -rf x && mkdir x && sync
  timed untar; c+=("$last")
  rm -rf x && mkdir x && sync
  timed extractAll; k+=("$last")
done
[ "$(find x -type f | wc -l)" -eq "$count" ] || { echo "extract wrote the wrong number of files" >&2; exit 1; }
rm -rf x
report "extract $count entries" "$(best "${k[@]}")" "$(best "${c[@]}")" "tar -x" 1.2

extractEverything() { "$cli" extract --yes big.img --to x --all; }
k=(); c=()
for _ in $(seq $runs); do
  rm -rf x && mkdir x && sync
  timed untar; c+=("$last")
  rm -rf x && mkdir x && sync
  timed extractEverything; k+=("$last")
done
[ "$(find x -type f | wc -l)" -eq "$count" ] || { echo "extract --all wrote the wrong number of files" >&2; exit 1; }
rm -rf x
report "extract --all" "$(best "${k[@]}")" "$(best "${c[@]}")" "tar -x" 1.0

replaceAll() { "$cli" replace --yes big.img "${replacements[@]}"; }
catAll() { cat "${replacements[@]}" >cat.out; }
k=(); c=()
for _ in $(seq $runs); do
  rm -f cat.out; sync
  timed catAll; c+=("$last")
  sync
  timed replaceAll; k+=("$last")
done
report "replace $replaceCount files" "$(best "${k[@]}")" "$(best "${c[@]}")" "cat" 1.5
