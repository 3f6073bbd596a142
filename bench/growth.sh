#!/usr/bin/env bash
# How the cost of each korvex-cli command grows with the archive: list, replace of 200 files,
# extract of 200 entries, check (when korvex-cli has it) and rebuild, on single-file archives of 1,000 to 1,000,000 entries of
# 2 KiB each (with a one-block hole after about every twentieth), built in a temporary folder.
# Prints a Markdown table of seconds, each the median of three runs (rebuild: one run on a fresh
# copy), and the ratio to the smallest archive beside the ratio of the entries.
# Needs about 3 x 2.2 GiB free in $TMPDIR (default /tmp) for the largest archive.
#   bench/growth.sh [COUNT...]
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 16000 64000 256000 1000000)
touched=200

bench_start korvex-growth bench_make_archive
commands=(list replace extract)
"$cli" --help 2>/dev/null | grep -qw check && commands+=(check)
commands+=(rebuild)

declare -A seconds
for n in "${counts[@]}"; do
  dir="$work/$n"
  mkdir -p "$dir"
  echo "building the archive of $n entries ..." >&2
  "$build/bench/bench_make_archive" --no-files --entry-bytes 2048 "$dir" "$n" "$touched" >&2
  mapfile -t replacements < <(ls -1 "$dir/replace" | sed "s|^|$dir/replace/|")
  # entries spread over the whole archive
  mapfile -t picked < <(awk -v n="$n" -v k="$touched" 'NR % int(n / k) == 0' "$dir/names.txt" | head -n "$touched")
  sync

  t=()
  for _ in 1 2 3; do timed "$cli" list "$dir/big.img"; t+=("$last"); done
  seconds[$n,list]=$(median "${t[@]}")

  t=()
  for i in 1 2 3; do
    mkdir "$dir/x$i"
    timed "$cli" extract --yes "$dir/big.img" --to "$dir/x$i" "${picked[@]}"
    t+=("$last")
  done
  seconds[$n,extract]=$(median "${t[@]}")
  rm -rf "$dir"/x?

  if [[ " ${commands[*]} " == *" check "* ]]; then
    t=()
    # exit status 1 only says that check found something to report
    for _ in 1 2 3; do timed sh -c '"$0" check "$1"; [ $? -le 1 ]' "$cli" "$dir/big.img"; t+=("$last"); done
    seconds[$n,check]=$(median "${t[@]}")
  fi

  cp "$dir/big.img" "$dir/copy.img"
  sync
  timed "$cli" rebuild --yes "$dir/copy.img"
  seconds[$n,rebuild]=$last
  rm -f "$dir/copy.img"

  t=()
  for _ in 1 2 3; do timed "$cli" replace --yes "$dir/big.img" "${replacements[@]}"; t+=("$last"); done
  seconds[$n,replace]=$(median "${t[@]}")
  rm -rf "$dir"
  sync
done

first=${counts[0]}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }
echo
header="| entries"; rule="|---:"
for what in "${commands[@]}"; do
  case $what in
  replace) header+=" | replace $touched files" ;;
  extract) header+=" | extract $touched entries" ;;
  *) header+=" | $what" ;;
  esac
  rule+="|---:"
done
echo "$header |"
echo "$rule|"
for n in "${counts[@]}"; do
  row="| $n (×$(ratio "$n" "$first"))"
  for what in "${commands[@]}"; do
    row+=" | ${seconds[$n,$what]} s (×$(ratio "${seconds[$n,$what]}" "${seconds[$first,$what]}"))"
  done
  echo "$row |"
done
