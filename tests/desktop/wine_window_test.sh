#!/usr/bin/env bash
# korvex.exe under Wine on a screen of its own (Xvfb, with openbox as the window manager), drawn by
# Qt's Windows platform as on Windows, checked from outside the program (xwininfo, xdotool, reg):
# the window comes up with the archive of its command line, a click on its "?" button opens the
# about box, a click on "*" the settings dialog, whose "Ассоциировать с IMG файлами" registers
# the program for .img files in the user's registry, and "Contents..." the contents window.
# Pictures are saved for a person to look at: the screen with the about box, and beside it
# wine_main.png, wine_settings.png and wine_contents.png, each window as the program drew it.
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

# window_picture ID PICTURE: the window's own image, once it is painted (more than two colours)
# and no longer changing. True when it was.
window_picture() {
  local last= now colours
  for _ in $(seq 100); do
    xwd -id "$1" -silent 2>/dev/null | xwdtopnm 2>/dev/null >"$work/picture.ppm" || true
    colours=$(ppmhist -noheader "$work/picture.ppm" 2>/dev/null | wc -l)
    now=$(md5sum <"$work/picture.ppm")
    if [ "$colours" -ge 3 ] && [ "$now" = "$last" ]; then
      pnmtopng <"$work/picture.ppm" >"$2" 2>/dev/null
      return 0
    fi
    last=$now
    sleep 0.2
  done
  return 1
}
pictures=$(dirname "$picture")

# An archive of sixteen entries, single-file layout: "VER2", the count, the records (first block,
# size in blocks, name), the entries' blocks after the block that holds the records.
le32() {
  local v=$1
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255))
}
make_archive() {
  local entries=(admiral.dff:14 admiral.txd:20 banshee.dff:12 banshee.txd:18 cheetah.dff:13
                 cheetah.txd:22 infernus.dff:15 infernus.txd:24 landstal.dff:11 landstal.txd:17
                 sentinel.dff:12 sentinel.txd:19 stinger.dff:13 stinger.txd:21 player.ifp:40
                 generic.txd:30)
  local at=1 name size e
  {
    printf 'VER2'
    printf "$(le32 ${#entries[@]})"
    for e in "${entries[@]}"; do
      name=${e%%:*} size=${e##*:}
      printf "$(le32 $at)$(le32 "$size")"
      printf '%s' "$name"
      head -c $((24 - ${#name})) /dev/zero
      at=$((at + size))
    done
  } >"$1"
  truncate -s $((at * 2048)) "$1"
}

# --- The window comes up ---------------------------------------------------------------------------
# No registration left from an earlier run.
for key in GTA_KorvexFile .img; do
  wine reg delete "HKCU\\Software\\Classes\\$key" /f >/dev/null 2>&1 || true
done
# A portable install, its settings file beside it, placing the window; a blank in its folder's
# name, which the registered open command must keep inside its quotes.
app="$work/Korvex app"
mkdir -p "$app"
cp "$korvex" "$app/korvex.exe"
printf 'Left=100\r\nTop=80\r\n' >"$app/korvex14.ini"
make_archive "$app/gta3.img"
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_CTYPE=C.UTF-8 wine "$app/korvex.exe" \
  "$(winepath -w "$app/gta3.img" 2>/dev/null)" >"$work/korvex.log" 2>&1 &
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

# --- The main window's picture --------------------------------------------------------------------
check "main window: painted" "yes" "$(window_picture "$win" "$pictures/wine_main.png" && echo yes || echo no)"

# --- A click on "*" opens the settings, whose association button registers the program -----------
settings=
for wait in 50 300; do
  xdotool mousemove --window "$win" 606 8 click 1 # "*": 600,0 and 13 x 17
  settings=$(find_window 'Korvex v1\.4 - Settings' "$wait")
  [ -n "$settings" ] && break
done
check "settings dialog: opened by the click on *" "yes" "$([ -n "$settings" ] && echo yes || echo no)"
if [ -n "$settings" ]; then
  check "settings dialog: painted" "yes" \
    "$(window_picture "$settings" "$pictures/wine_settings.png" && echo yes || echo no)"
  # "Ассоциировать с IMG файлами": 208,176 and 225 x 25 in the dialog.
  xdotool mousemove --window "$settings" 320 188 click 1
  query() { # query KEY: the default value of the key below HKCU\Software\Classes; empty if none
    { wine reg query "HKCU\\Software\\Classes\\$1" /ve 2>/dev/null || true; } | tr -d '\r' |
      sed -n 's/^ *(Default) *REG_SZ *//p'
  }
  command=
  for _ in $(seq 100); do
    command=$(query 'GTA_KorvexFile\shell\open\command')
    [ -n "$command" ] && break
    sleep 0.1
  done
  program=$(winepath -w "$app/korvex.exe" 2>/dev/null)
  check "association: the open command, the program's path quoted" "\"$program\" \"%1\"" "$command"
  check "association: .img is a GTA_KorvexFile" "GTA_KorvexFile" "$(query .img)"
  check "association: the program's icon" "$program,0" "$(query 'GTA_KorvexFile\DefaultIcon')"
  check "settings dialog: stays open after the association" "IsViewable" "$(viewable "$settings")"
  xdotool windowactivate --sync "$settings" key --clearmodifiers Escape
  for _ in $(seq 100); do [ "$(viewable "$settings")" = "IsViewable" ] || break; sleep 0.05; done
  check "settings dialog: Esc closes it" "no" "$([ "$(viewable "$settings")" = "IsViewable" ] && echo yes || echo no)"
fi

# --- "Contents..." shows the archive's entries ----------------------------------------------------
contents=
for wait in 50 300; do
  xdotool mousemove --window "$win" 573 132 click 1 # "Contents...": 536,120 and 75 x 25
  contents=$(find_window 'gta3\.img — Korvex' "$wait") # titled with the archive's name
  [ -n "$contents" ] && break
done
check "contents window: opened by the click on Contents..." "yes" "$([ -n "$contents" ] && echo yes || echo no)"
if [ -n "$contents" ]; then
  check "contents window: painted" "yes" \
    "$(window_picture "$contents" "$pictures/wine_contents.png" && echo yes || echo no)"
  xdotool windowactivate --sync "$contents" key --clearmodifiers Escape
  for _ in $(seq 100); do [ "$(viewable "$contents")" = "IsViewable" ] || break; sleep 0.05; done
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

echo "$passed passed, $failures failed; the screen with the about box: $picture; the windows: $pictures/wine_*.png"
[ "$failures" -eq 0 ]
