#!/usr/bin/env bash
# The main window under a real window manager: openbox on Xvfb, with every check made from
# outside the program (xwininfo, xprop, xdotool), as a user would see it.
#   window_manager_test.sh KORVEX
set -euo pipefail
korvex=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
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

# --- A screen and a window manager of our own -----------------------------------------------------
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

# --- Helpers ---------------------------------------------------------------------------------------
app="$work/app"
mkdir -p "$app"
cp "$korvex" "$app/korvex" # a portable install: the settings file lives beside the program
ini="$app/korvex14.ini"
korvex_pid=

win=
start() { # start: runs the program; its window's id in $win once the window exists
  "$app/korvex" >"$work/korvex.log" 2>&1 &
  korvex_pid=$!
  win=
  for _ in $(seq 200); do
    win=$(xdotool search --all --pid "$korvex_pid" --name '^Korvex v1\.4$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.05
  done
  [ -n "$win" ] || { echo "the window never came up" >&2; exit 1; }
}

frame() { # frame WINDOW: the outermost window the manager put around it, "x y width height"
  local w=$1 parent
  while :; do
    parent=$(xwininfo -children -id "$w" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    xwininfo -children -id "$parent" | grep -q 'Parent window id: .*(the root window)' && break
    w=$parent
  done
  xwininfo -id "$parent" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /^ *Width/ {w=$NF} /^ *Height/ {h=$NF}
         END {print x, y, w, h}'
}

settled_frame() { # settled_frame WINDOW: the frame once it has not changed for half a second
  local last= now= same=0
  for _ in $(seq 100); do
    now=$(frame "$1")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 5 ] && break
    last=$now
    sleep 0.1
  done
  echo "$now"
}

close_window() { # close_window WINDOW: Alt+F4 on the focused window, then wait for the program
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
  for _ in $(seq 200); do kill -0 "$korvex_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$korvex_pid" 2>/dev/null; then
    fail "the program did not end on Alt+F4"
    kill "$korvex_pid"
  fi
  wait "$korvex_pid" 2>/dev/null || true
}

bounds() { # the four saved values, "left top width height"
  local l t w h
  l=$(sed -n 's/^Left=\(.*\)\r$/\1/p' "$ini"); t=$(sed -n 's/^Top=\(.*\)\r$/\1/p' "$ini")
  w=$(sed -n 's/^Width=\(.*\)\r$/\1/p' "$ini"); h=$(sed -n 's/^Height=\(.*\)\r$/\1/p' "$ini")
  echo "$l $t $w $h"
}

# --- A hand-written placement puts the outer frame exactly there, and two cycles keep it -------------
printf 'Left=200\r\nTop=150\r\nWidth=700\r\nHeight=450\r\n' >"$ini"
for cycle in 1 2; do
  start; w=$win
  check "frame after start $cycle" "200 150 700 450" "$(settled_frame "$w")"
  close_window "$w"
  check "bounds written by cycle $cycle" "200 150 700 450" "$(bounds)"
done

# --- No settings file: centred on the screen, frame and title bar included ---------------------------
rm -f "$ini"
start; w=$win
read -r x y fw fh <<<"$(settled_frame "$w")"
# Twice the frame's centre, against the screen's 1280 x 1024: within one pixel of it.
off() { local d=$(($1 - $2)); echo $((d < 0 ? -d : d)); }
check "frame centred across" "yes" "$([ "$(off $((2 * x + fw)) 1280)" -le 1 ] && echo yes || echo "no: $x $fw")"
check "frame centred down" "yes" "$([ "$(off $((2 * y + fh)) 1024)" -le 1 ] && echo yes || echo "no: $y $fh")"
close_window "$w"
first=$(bounds)
check "bounds of the centred window" "$x $y $fw $fh" "$first"
for cycle in 1 2; do
  start; w=$win
  settled_frame "$w" >/dev/null
  close_window "$w"
  check "bounds after cycle $cycle from a centred start" "$first" "$(bounds)"
done

# --- WindowState=1 starts minimised ------------------------------------------------------------------
printf 'Left=100\r\nTop=80\r\nWidth=640\r\nHeight=480\r\nWindowState=1\r\n' >"$ini"
start; w=$win
sleep 0.5
state=$(xprop -id "$w" _NET_WM_STATE)
check "minimised: hidden" "yes" "$(grep -q _NET_WM_STATE_HIDDEN <<<"$state" && echo yes || echo "no ($state)")"
check "minimised: not mapped" "IsUnMapped" "$(xwininfo -id "$w" | sed -n 's/^ *Map State: //p')"
# Restored from the task list, it comes up where the file placed it.
xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowmap --sync "$w"
check "restored: viewable" "IsViewable" "$(xwininfo -id "$w" | sed -n 's/^ *Map State: //p')"
check "restored: frame" "100 80 640 480" "$(settled_frame "$w")"
close_window "$w"
check "bounds after the restored minimised start" "100 80 640 480" "$(bounds)"

# --- The settings dialog and the about box open at the same place every time ------------------------
rm -f "$ini"
start; w=$win
settled_frame "$w" >/dev/null
companion_frame() { # companion_frame X Y TITLE: clicks the main window's button at X,Y (client
  local d=                # pixels) and prints the frame of the dialog that opens, then closes it
  xdotool mousemove --window "$w" "$1" "$2" click 1
  for _ in $(seq 100); do
    d=$(xdotool search --all --onlyvisible --pid "$korvex_pid" --name "^$3\$" 2>/dev/null | head -n1) && [ -n "$d" ] && break
    sleep 0.05
  done
  [ -n "$d" ] || { echo "no dialog"; return; }
  settled_frame "$d"
  xdotool windowactivate --sync "$d" key --clearmodifiers Escape
  for _ in $(seq 100); do
    [ "$(xwininfo -id "$d" 2>/dev/null | sed -n 's/^ *Map State: //p')" = "IsViewable" ] || break
    sleep 0.05
  done
}
for companion in "606 8 Korvex v1.4 - Settings" "618 8 Korvex v1.4 - About"; do
  read -r cx cy title <<<"$companion"
  first=$(companion_frame "$cx" "$cy" "$title")
  second=$(companion_frame "$cx" "$cy" "$title")
  # A dialog framed where it stands may be framed a moment after it is painted, and its first
  # showing then guesses its frame from the main window's: a few pixels' leeway, not a title bar's.
  read -r x y fw fh <<<"$first"
  read -r x2 y2 fw2 fh2 <<<"$second"
  check "$title: second showing where the first was" "yes" \
    "$([ "$(off "$x" "$x2")" -le 3 ] && [ "$(off "$y" "$y2")" -le 3 ] && [ "$fw $fh" = "$fw2 $fh2" ] && echo yes ||
      echo "no: $first, then $second")"
  for shown in "$first" "$second"; do
    read -r x y fw fh <<<"$shown"
    check "$title: centred" "yes" \
      "$([ "$(off $((2 * x + fw)) 1280)" -le 6 ] && [ "$(off $((2 * y + fh)) 1024)" -le 6 ] && echo yes || echo "no: $shown")"
  done
done
close_window "$w"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
