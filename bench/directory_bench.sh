#!/usr/bin/env bash
# Times korvex-cli's directory commands on an archive of a million entries (over a sparse data
# file, so it costs 32 MB of disk) against a plain read of the directory's bytes, and gives the
# peak memory of each:
#   list, check, info                  vs  reading the directory: cat of the .dir (pair), dd of
#   rename of one entry                    the header and records (single file), to /dev/null
#   delete 1,000 entries spread over   vs  rewriting the directory in place with dd (each run
#     the whole directory                  on a fresh copy of the archive), and vs the same
#                                          rewrite made durable (dd conv=fsync), as delete's
#                                          report waits for its bytes to be on the device
# The command and its reference run in turn, RUNS pairs of them (default 7): the medians of each
# and the median of the ratios pair by pair. Peak memory is /usr/bin/time's maximum resident set,
# the median of three runs. The targets: rename within 3x, delete within 4x, check and info
# within 8x, list within 5x; memory within twice the directory plus 8 MiB.
# Then how each command grows from 1,000 entries to COUNT (delete: 1,000 spread, or all of the
# smallest), and delete of the last 1,000 entries, which moves 1,000 records, not nearly all.
#   bench/directory_bench.sh [--pair] [COUNT] [RUNS]
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
layout=single
if [ "${1:-}" = --pair ]; then
  layout=pair
  shift
fi
count=${1:-1000000}
runs=${2:-7}

bench_start korvex-bench bench_make_directory
generate="$build/bench/bench_make_directory"
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (tools/deps.sh)" >&2; exit 1; }
cd "$work"

# makeArchive ARCHIVE COUNT: the archive in this run's layout.
makeArchive() { if [ $layout = pair ]; then "$generate" --pair "$1" "$2"; else "$generate" "$1" "$2"; fi; }
# The bytes that hold the records: the pair's .dir, or the single file's header and records.
directoryBytes() { if [ $layout = pair ]; then echo $((32 * $1)); else echo $((8 + 32 * $1)); fi; }
# Each command below runs under $wrap: nothing while timed, /usr/bin/time while its memory is read.
wrap=()
readDirectory() { # ARCHIVE
  if [ $layout = pair ]; then "${wrap[@]}" cat "${1%.img}.dir"; else
    "${wrap[@]}" dd if="$1" of=/dev/null bs=1M count="$bytes" iflag=count_bytes status=none; fi
}
rewriteDirectory() { # ARCHIVE: the directory's bytes read and written back where they are
  local f=$1
  [ $layout = pair ] && f=${1%.img}.dir
  "${wrap[@]}" dd if="$f" of="$f" bs=1M count="$bytes" iflag=count_bytes conv=notrunc status=none
}
rewriteDirectoryDurably() { # ARCHIVE: the same, flushed to the device before dd ends
  local f=$1
  [ $layout = pair ] && f=${1%.img}.dir
  "${wrap[@]}" dd if="$f" of="$f" bs=1M count="$bytes" iflag=count_bytes conv=notrunc,fsync \
    status=none
}
fresh() { # SOURCE COPY: a copy of the archive, holes kept
  cp --sparse=always "$1" "$2"
  [ $layout = single ] || cp "${1%.img}.dir" "${2%.img}.dir"
}

# timed COMMAND...: leaves the seconds it took in $last, by bash's own clock (in place of the shared
# one, so that no process is started around it); exit status 0, or 1 (findings), is fine.
timed() {
  local start end rc=0
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null 2>&1 || rc=$?
  end=${EPOCHREALTIME/[.,]/}
  [ "$rc" -le 1 ] || { echo "failed ($rc): $*" >&2; exit 1; }
  last=$(awk -v us=$((end - start)) 'BEGIN { printf "%.6f", us / 1e6 }')
}
# peak COMMAND...: the largest resident set of the program COMMAND runs, in MiB, in $last.
peak() {
  local rc=0
  wrap=(/usr/bin/time -f %M -o "$work/peak.txt")
  "$@" >/dev/null 2>&1 || rc=$?
  wrap=()
  [ "$rc" -le 1 ] || { echo "failed ($rc): $*" >&2; exit 1; }
  last=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/peak.txt")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "building the archive of $count entries ($layout layout) ..." >&2
archive=big.img
makeArchive "$archive" "$count"
bytes=$(directoryBytes "$count")
limit=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", 2 * b / 1048576 + 8 }')
middle="entry$((count / 2)).dff"
# Names of 1,000 entries spread evenly over n, or the last 1,000.
spread() { awk -v n="$1" 'BEGIN { for (i = 0; i < 1000; i++) printf "entry%d.dff\n", int(i * n / 1000) }'; }
last1000() { awk -v n="$1" 'BEGIN { for (i = n - 1000; i < n; i++) printf "entry%d.dff\n", i }'; }
spread "$count" >spread.txt
mapfile -t spreadNames <spread.txt

runList() { "${wrap[@]}" "$cli" list "$archive"; }
runCheck() { "${wrap[@]}" "$cli" check "$archive"; }
runInfo() { "${wrap[@]}" "$cli" info "$archive"; }
# rename alternates between two names, so that every run renames.
renamed=0
runRename() {
  if [ $renamed = 0 ]; then "${wrap[@]}" "$cli" rename "$archive" "$middle" renamed.dff; renamed=1
  else "${wrap[@]}" "$cli" rename "$archive" renamed.dff "$middle"; renamed=0; fi
}
deleteSpread() { "${wrap[@]}" "$cli" delete --yes d.img "${spreadNames[@]}"; }
readArchive() { readDirectory "$archive"; }
rewriteCopy() { rewriteDirectory d.img; }
rewriteCopyDurably() { rewriteDirectoryDurably d.img; }
freshCopy() { fresh "$archive" d.img; }

# measure WHAT TARGET COMMAND REFERENCE [PREPARE [SECOND WHAT2]]: RUNS rounds of the reference and
# the command (and the SECOND reference, if given, its row named WHAT2), PREPARE before each run;
# then the peaks, the median of three.
rows=()
measure() {
  local what=$1 target=$2 cmd=$3 ref=$4 prepare=${5:-true} second=${6:-} what2=${7:-}
  local k=() r=() q=() m=() p=() r2=() q2=() p2=()
  for _ in $(seq "$runs"); do
    $prepare; timed $ref; r+=("$last")
    $prepare; timed $cmd; k+=("$last")
    q+=("$(ratio "${k[-1]}" "${r[-1]}")")
    if [ -n "$second" ]; then
      $prepare; timed $second; r2+=("$last")
      q2+=("$(ratio "${k[-1]}" "${r2[-1]}")")
    fi
  done
  for _ in 1 2 3; do
    $prepare; peak $cmd; m+=("$last")
    $prepare; peak $ref; p+=("$last")
    if [ -n "$second" ]; then $prepare; peak $second; p2+=("$last"); fi
  done
  rows+=("$(printf '| %s | %.3f s | %.3f s | %.1fx (≤ %sx) | %s MiB | %s MiB |' "$what" \
    "$(median "${k[@]}")" "$(median "${r[@]}")" "$(median "${q[@]}")" "$target" \
    "$(median "${m[@]}")" "$(median "${p[@]}")")")
  echo "${rows[-1]}" >&2
  [ -n "$second" ] || return 0
  rows+=("$(printf '| %s | %.3f s | %.3f s | %.1fx (≤ %sx) | %s MiB | %s MiB |' "$what2" \
    "$(median "${k[@]}")" "$(median "${r2[@]}")" "$(median "${q2[@]}")" "$target" \
    "$(median "${m[@]}")" "$(median "${p2[@]}")")")
  echo "${rows[-1]}" >&2
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
measure list 5 runList readArchive
measure check 8 runCheck readArchive
measure info 8 runInfo readArchive
measure rename 3 runRename readArchive
[ $renamed = 0 ] || runRename >/dev/null # back to the name it had
measure "delete 1,000 spread" 4 deleteSpread rewriteCopy freshCopy \
  rewriteCopyDurably "delete 1,000 spread, vs a durable rewrite"
load=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "$count entries, $layout layout: a directory of $bytes bytes; medians of $runs pairs (load after: $load)"
echo
echo "| command | korvex-cli | reference | ratio (target) | peak memory (≤ $limit MiB) | reference's peak |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"

# How each command grows with the directory: medians of RUNS runs on 1,000 to COUNT entries; delete
# takes 1,000 entries spread over the archive (all of the smallest), each run on a fresh copy.
# Last, delete of the last 1,000 entries, against which the spread delete moves every record.
onlyTimed() { # COMMAND [PREPARE]: the median of RUNS runs
  local t=() prepare=${2:-true}
  for _ in $(seq "$runs"); do $prepare; timed $1; t+=("$last"); done
  median "${t[@]}"
}
growthCounts=()
for n in 1000 16000 64000 256000; do [ "$n" -lt "$count" ] && growthCounts+=("$n"); done
growthCounts+=("$count")
echo
echo "| entries | list | check | info | rename | delete 1,000 spread |"
echo "|---:|---:|---:|---:|---:|---:|"
declare -A grown
for n in "${growthCounts[@]}"; do
  if [ "$n" = "$count" ]; then archive=big.img; else
    archive=growth.img
    makeArchive "$archive" "$n"
    renamed=0
  fi
  middle="entry$((n / 2)).dff"
  spread "$n" >spread.txt
  mapfile -t spreadNames <spread.txt
  row="| $n"
  for what in runList runCheck runInfo runRename; do
    grown[$n,$what]=$(printf '%.3f' "$(onlyTimed $what)")
  done
  grown[$n,delete]=$(printf '%.3f' "$(onlyTimed deleteSpread freshCopy)")
  for what in runList runCheck runInfo runRename delete; do
    row+=" | ${grown[$n,$what]} s (×$(awk -v a="${grown[$n,$what]}" -v b="${grown[${growthCounts[0]},$what]}" 'BEGIN { printf "%.1f", a / b }'))"
  done
  echo "$row |"
done
last1000 "$count" >last.txt
mapfile -t spreadNames <last.txt
echo
printf 'delete the last 1,000 of %d: %.3f s (1,000 records move; spread, nearly all of them do)\n' \
  "$count" "$(onlyTimed deleteSpread freshCopy)"
