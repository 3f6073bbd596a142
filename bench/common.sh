# shellcheck shell=bash
# What the benchmark scripts share: korvex-cli and the fixture makers they name built for speed in
# build-bench, a scratch folder of their own, and the clock and the figures.
#   source "$(dirname "$0")/common.sh"; bench_start PREFIX TARGET...
# Sets root (the source tree), build, cli and work (removed at the exit).
# shellcheck disable=SC2034 # root, cli and last are for the scripts that source this
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bench_start() {
  local prefix=$1
  shift
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_GUI=OFF \
    -DKORVEX_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target korvex-cli "$@" >/dev/null
  cli="$build/cli/korvex-cli"
  work=$(mktemp -d "${TMPDIR:-/tmp}/$prefix-XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

now() { date +%s%N; }
# timed COMMAND...: runs it and leaves the seconds it took in $last; a failure ends the benchmark,
# but for an exit status up to $allowed (default 0: diff's and cmp's "differ" is 1).
timed() {
  local start end status=0
  start=$(now)
  "$@" >/dev/null 2>&1 || status=$?
  end=$(now)
  [ "$status" -le "${allowed:-0}" ] || { echo "failed: $* ($status)" >&2; exit 1; }
  last=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
# report WHAT KORVEX REFERENCE REFERENCE_NAME [TARGET]: one line of seconds and their ratio, WHAT
# in $report_width columns (default 34).
report() {
  local r
  r=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
  printf "%-${report_width:-34}s korvex-cli %7.3f s   %-10s %7.3f s   ratio %5.2fx" "$1" "$2" "$4" "$3" "$r"
  if [ -n "${5:-}" ]; then printf ' (target <= %s)\n' "$5"; else printf '\n'; fi
}
