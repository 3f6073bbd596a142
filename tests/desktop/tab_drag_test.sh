#!/usr/bin/env bash
# Entries dragged from one tab of the contents window onto another's table, with a real pointer
# under a real window manager (openbox on Xvfb), Qt's own drag loop and all; the archives are
# read from outside afterwards (korvex-cli list).
#   tab_drag_test.sh KORVEX KORVEX_CLI
set -euo pipefail
cli=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/window_manager.sh
source "$here/window_manager.sh"
desktop_start "$1"
export LANGUAGE=en TMPDIR="$work/tmp" # the folder the copy passes through is made in TMPDIR
mkdir -p "$TMPDIR"

# Two archives of one entry each: car.dff in from.img, bike.dff in into.img.
one_entry() { # one_entry PATH NAME
  printf 'VER2\001\000\000\000\001\000\000\000\001\000\000\000%s' "$2" >"$1"
  truncate -s 2048 "$1"
  head -c 2048 /dev/urandom >>"$1"
}
one_entry "$work/from.img" car.dff
one_entry "$work/into.img" bike.dff
car=$("$cli" extract "$work/from.img" car.dff --to "$work/out" >/dev/null 2>&1 && sha256sum <"$work/out/car.dff" || true)
printf 'ImgPath=%s\r\nRecent1=%s\r\n' "$work/from.img" "$work/into.img" >"$ini"

korvex_start --onlyvisible
main=$win
wm_key "$main" F3 || true
await 30 own_window '^from\.img — Korvex$' --onlyvisible || { echo "no contents window" >&2; exit 1; }
c=$win
# The second archive from File, Recent archives, by the keyboard: the path field's archive is the
# most recent now (1), into.img the one before (2).
shown_windows() { xdotool search --all --onlyvisible --pid "$korvex_pid" --class '' 2>/dev/null | wc -l; }
more_shown() { [ "$(shown_windows)" -gt "$1" ]; }
before=$(shown_windows)
wm_key "$c" alt+f || true
await 30 more_shown "$before" || fail "the File menu did not open"
xdotool key r
await 30 more_shown $((before + 1)) || fail "Recent archives did not open"
xdotool key 2
titled() { [ "$(xdotool getwindowname "$c" 2>/dev/null)" = "$1" ]; }
await 30 titled 'into.img — Korvex' || fail "into.img did not open in a tab: $(xdotool getwindowname "$c")"
# Back to the first tab, where the drag begins.
wm_key "$c" ctrl+Prior || true
await 30 titled 'from.img — Korvex' || fail "Ctrl+PgUp did not go back: $(xdotool getwindowname "$c")"

# The places in the window (client pixels) as the layout puts them: the first row of the table,
# the second tab and somewhere in the table below it.
row_x=100 row_y=152 tab_x=160 tab_y=72 drop_x=200 drop_y=302
# Pressed on the row (which selects it) and moved away with the button held: a drag.
xdotool mousemove --window "$c" "$row_x" "$row_y" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$c" $((row_x + step * 8)) $((row_y - step * 10))
  sleep 0.05
done
xdotool mousemove --window "$c" "$tab_x" "$tab_y"
# Held over the tab, the tab bar turns to it.
await 10 titled 'into.img — Korvex' || fail "the tab did not turn to into.img under the drag"
for step in 1 2 3 4 5 6; do
  xdotool mousemove --window "$c" $((tab_x + step * 6)) $((tab_y + step * 38))
  sleep 0.05
done
xdotool mousemove --window "$c" "$drop_x" "$drop_y" mouseup 1

# Replace's question, then its report, each a box titled Korvex: Return takes the default (Yes, OK).
box=
a_box() { box=$(xdotool search --all --onlyvisible --pid "$korvex_pid" --name '^Korvex$' 2>/dev/null | head -n1); [ -n "$box" ]; }
gone() { ! xdotool search --all --onlyvisible --pid "$korvex_pid" --name '^Korvex$' >/dev/null 2>&1; }
for answer in question report; do
  if await 30 a_box; then
    wm_key "$box" Return || true
    await 30 gone || true
  else
    fail "no $answer box"
  fi
done

check "into.img holds both entries" "$(printf 'bike.dff\ncar.dff')" \
  "$("$cli" list "$work/into.img" | cut -f4 | sort)"
check "from.img as it was" "car.dff" "$("$cli" list "$work/from.img" | cut -f4)"
got=$("$cli" extract "$work/into.img" car.dff --to "$work/back" >/dev/null 2>&1 && sha256sum <"$work/back/car.dff" || true)
check "the copy holds the entry's bytes" "$car" "$got"
check "no temporary folder left" "" "$(ls -A "$TMPDIR")"

wm_close "$main" "$korvex_pid" || kill "$korvex_pid" 2>/dev/null || true
wait "$korvex_pid" 2>/dev/null || true
korvex_pid=
tally_end
