#!/usr/bin/env bash
# Times korvex-cli's directory commands on an archive of a million entries (over a sparse data
# file, so it costs 32 MiB of disk), best of five:
#   check                              vs  list of the same archive      (target <= 3x)
#   delete 1,000 entries spread over   vs  delete the last 1,000 entries: the cost follows the
#     the whole directory                  records moved (a million against a thousand)
#   the same spread delete on 250,000 and 500,000 entries, to show it grows linearly.
#   bench/manage_bench.sh [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-1000000}
runs=5

build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_GUI=OFF \
  -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex-cli bench_make_directory >/dev/null
cli="$build/cli/korvex-cli"
make="$build/bench/bench_make_directory"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
timed() { # leaves the seconds "$@" took in $last; exit status 0 or 1 (findings) is fine
  local start end rc=0
  start=$(now)
  "$@" >/dev/null 2>&1 || rc=$?
  end=$(now)
  [ "$rc" -le 1 ] || { echo "failed ($rc): $1 $2" >&2; exit 1; }
  last=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}
best() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

"$make" big.img "$count"
k=(); l=()
for _ in $(seq $runs); do
  timed "$cli" list big.img; l+=("$last")
  timed "$cli" check big.img; k+=("$last")
done
printf 'check of %d entries  %7.3f s   list %7.3f s   ratio %5.2fx (target <= 3)\n' \
  "$count" "$(best "${k[@]}")" "$(best "${l[@]}")" "$(ratio "$(best "${k[@]}")" "$(best "${l[@]}")")"

# Names of 1,000 entries spread evenly over n, or the last 1,000.
spread() { awk -v n="$1" 'BEGIN { for (i = 0; i < 1000; i++) printf "entry%d.dff\n", int(i * n / 1000) }'; }
last1000() { awk -v n="$1" 'BEGIN { for (i = n - 1000; i < n; i++) printf "entry%d.dff\n", i }'; }
deleteFrom() { # archive entries names-file: best of five deletions, each on a fresh copy
  local times=() names
  mapfile -t names <"$3"
  for _ in $(seq $runs); do
    cp --sparse=always "$1" d.img
    timed "$cli" delete --yes d.img "${names[@]}"; times+=("$last")
  done
  best "${times[@]}"
}
spread "$count" >spread.txt
last1000 "$count" >last.txt
s=$(deleteFrom big.img "$count" spread.txt)
e=$(deleteFrom big.img "$count" last.txt)
printf 'delete 1,000 of %d, spread   %7.3f s (every record after the first moves)\n' "$count" "$s"
printf 'delete the last 1,000 of %d  %7.3f s (1,000 records move)\n' "$count" "$e"
for n in $((count / 4)) $((count / 2)); do
  "$make" small.img "$n"
  spread "$n" >spread.txt
  printf 'delete 1,000 of %d, spread   %7.3f s\n' "$n" "$(deleteFrom small.img "$n" spread.txt)"
done
