#!/usr/bin/env bash
# korvex.exe under Wine on a screen of its own (Xvfb, with openbox as the window manager), drawn by
# Qt's Windows platform as on Windows, checked from outside the program (xwininfo, xdotool): the
# window comes up, a click on its "?" button opens the about box, and a picture of the screen is
# saved for a person to look at.
#   wine_window_test.sh KORVEX.EXE PICTURE.png      (WINEPREFIX: the Wine prefix to run in)
set -euo pipefail
korvex=$(realpath "$1")
picture=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?the Wine prefix to run in}"
export WINEPREFIX
work=$(mktemp -d)
pids=()
cleanup() {
  # Whatever still runs in the prefix (the program, Wine's own services), then the screen.
  wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
check() { # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else fail "$1: expected '$2', got '$3'"; fi
}

# --- The prefix, a screen and a window manager of our own -------------------------------------------
"$here/../../cmake/wine-prefix"
unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

viewable() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
find_window() { # find_window TITLE [TENTHS]: the id of the viewable window of that title, waiting
  local id=       # for it (30 seconds unless told)
  for _ in $(seq $((${2:-300} * 2))); do
    id=$(xdotool search --all --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && break
    sleep 0.05
  done
  echo "$id"
}

# --- The window comes up ---------------------------------------------------------------------------
# A portable install, its settings file beside it, placing the window.
app="$work/app"
mkdir -p "$app"
cp "$korvex" "$app/korvex.exe"
printf 'Left=100\r\nTop=80\r\n' >"$app/korvex14.ini"
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_CTYPE=C.UTF-8 wine "$app/korvex.exe" \
  >"$work/korvex.log" 2>&1 &
korvex_pid=$!
pids+=("$korvex_pid")
win=$(find_window 'Korvex v1\.4')
[ -n "$win" ] || { echo "the window never came up" >&2; cat "$work/korvex.log" >&2; exit 1; }
check "main window: viewable" "IsViewable" "$(viewable "$win")"
size=$(xwininfo -id "$win" | awk '/^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print w "x" h}')
check "main window: its designed client size" "624x412" "$size"

# --- A click on "?" opens the about box ------------------------------------------------------------
# The button's place in the client area: 613,0 and 11 x 17.
about=
for wait in 50 300; do # a click that arrives before the window takes input is clicked again
  xdotool mousemove --window "$win" 618 8 click 1
  about=$(find_window 'Korvex v1\.4 - About' "$wait")
  [ -n "$about" ] && break
done
check "about box: opened by the click on ?" "yes" "$([ -n "$about" ] && echo yes || echo no)"
if [ -n "$about" ]; then
  # Mapped comes before painted: a box still of one colour is waited for. (Its own image is what
  # Wine drew; under Xvfb the screen keeps the first painting of Wine's later windows black, so
  # the picture of the screen gets the box's image put in at its place.)
  colours=0
  for _ in $(seq 100); do
    xwd -id "$about" -silent | xwdtopnm 2>/dev/null >"$work/about.ppm"
    colours=$(ppmhist -noheader "$work/about.ppm" | wc -l)
    [ "$colours" -ge 3 ] && break
    sleep 0.1
  done
  check "about box: painted" "yes" "$([ "$colours" -ge 3 ] && echo yes || echo "no ($colours colours)")"
  read -r ax ay <<<"$(xwininfo -id "$about" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmpaste "$work/about.ppm" "$ax" "$ay" | pnmtopng >"$picture" 2>/dev/null
  check "screenshot: a PNG" "yes" "$(file -b "$picture" | grep -q '^PNG image data, 1024 x 768' && echo yes || echo no)"
  xdotool windowactivate --sync "$about" key --clearmodifiers Escape
  for _ in $(seq 100); do [ "$(viewable "$about")" = "IsViewable" ] || break; sleep 0.05; done
  check "about box: Esc closes it" "no" "$([ "$(viewable "$about")" = "IsViewable" ] && echo yes || echo no)"
fi

# --- The close box ends the program ----------------------------------------------------------------
for attempt in 1 2; do
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$korvex_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$korvex_pid" 2>/dev/null || break
done
status=ended
kill -0 "$korvex_pid" 2>/dev/null && status=running
check "Alt+F4: the program ends" "ended" "$status"
check "the settings file written on closing" "yes" "$(grep -q '^usingGaps=' "$app/korvex14.ini" && echo yes || echo no)"

echo "$passed passed, $failures failed; the screen with the about box: $picture"
[ "$failures" -eq 0 ]
