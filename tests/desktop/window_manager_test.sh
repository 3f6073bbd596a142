#!/usr/bin/env bash
# The main window under a real window manager: openbox on Xvfb, with every check made from
# outside the program (xwininfo, xprop, xdotool), as a user would see it.
#   window_manager_test.sh KORVEX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/window_manager.sh
source "$here/window_manager.sh"

# --- A screen and a window manager of our own -----------------------------------------------------
desktop_start "$1"

# --- Helpers ---------------------------------------------------------------------------------------
# korvex_start (window_manager.sh) finds the main window shown or not: a minimised start never
# shows it.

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

close_window() { # close_window WINDOW: Alt+F4 through the window manager, then the program ends
  wm_close "$1" "$korvex_pid" || {
    fail "the program did not end on Alt+F4"
    kill "$korvex_pid" 2>/dev/null || true
  }
  wait "$korvex_pid" 2>/dev/null || true
  korvex_pid=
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
  korvex_start; w=$win
  check "frame after start $cycle" "200 150 700 450" "$(settled_frame "$w")"
  close_window "$w"
  check "bounds written by cycle $cycle" "200 150 700 450" "$(bounds)"
done

# --- No settings file: centred on the screen, frame and title bar included ---------------------------
rm -f "$ini"
korvex_start; w=$win
read -r x y fw fh <<<"$(settled_frame "$w")"
# Twice the frame's centre, against the screen's 1280 x 1024: within one pixel of it.
off() { local d=$(($1 - $2)); echo $((d < 0 ? -d : d)); }
check "frame centred across" "yes" "$([ "$(off $((2 * x + fw)) 1280)" -le 1 ] && echo yes || echo "no: $x $fw")"
check "frame centred down" "yes" "$([ "$(off $((2 * y + fh)) 1024)" -le 1 ] && echo yes || echo "no: $y $fh")"
close_window "$w"
first=$(bounds)
check "bounds of the centred window" "$x $y $fw $fh" "$first"
for cycle in 1 2; do
  korvex_start; w=$win
  settled_frame "$w" >/dev/null
  close_window "$w"
  check "bounds after cycle $cycle from a centred start" "$first" "$(bounds)"
done

# --- WindowState=1 starts minimised ------------------------------------------------------------------
printf 'Left=100\r\nTop=80\r\nWidth=640\r\nHeight=480\r\nWindowState=1\r\n' >"$ini"
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
korvex_start; w=$win
await 30 hidden "$w" || true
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
korvex_start; w=$win
settled_frame "$w" >/dev/null
shown_dialog() { # shown_dialog TITLE: sets $d to the program's shown window of that title
  d=$(xdotool search --all --onlyvisible --pid "$korvex_pid" --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$d" ]
}
not_viewable() { [ "$(map_state "$1")" != "IsViewable" ]; }
companion_frame() { # companion_frame X Y TITLE: clicks the main window's button at X,Y (client
  local d=                # pixels) and prints the frame of the dialog that opens, then closes it
  xdotool mousemove --window "$w" "$1" "$2" click 1
  await 30 shown_dialog "$3" || { echo "no dialog"; return; }
  settled_frame "$d"
  wm_key "$d" Escape || true
  await 30 not_viewable "$d" || true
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

# --- The contents window: F3 in the main window opens it as a window of its own ----------------------
archive="$work/gta3.img"
printf 'VER2\001\000\000\000\001\000\000\000\001\000\000\000car.dff' >"$archive"
truncate -s 4096 "$archive"
printf 'Left=10\r\nTop=100\r\nWidth=260\r\nHeight=450\r\nImgPath=%s\r\n' "$archive" >"$ini"
korvex_start; w=$win
read -r mx my mw mh <<<"$(settled_frame "$w")"
wm_key "$w" F3 || true
d=
await 30 shown_dialog 'gta3.img — Korvex' || true # titled with the archive's name
c=$d
check "contents: opened by F3" "yes" "$([ -n "$c" ] && echo yes || echo no)"
if [ -n "$c" ]; then
  check "contents: viewable" "IsViewable" "$(xwininfo -id "$c" | sed -n 's/^ *Map State: //p')"
  check "contents: a window of its own, framed" "yes" \
    "$([ "$(frame "$c")" != "$(frame "$w")" ] && echo yes || echo no)"
  # It opens beside the main window where there is room (to its right here), top edges level,
  # and the whole of it on the screen.
  read -r cx cy cw ch <<<"$(settled_frame "$c")"
  check "contents: beside the main window, not over it" "yes" \
    "$([ "$cx" -ge $((mx + mw)) ] && [ "$cy" -eq "$my" ] && [ $((cx + cw)) -le 1280 ] && [ $((cy + ch)) -le 1024 ] &&
       echo yes || echo "no: main $mx $my $mw $mh, contents $cx $cy $cw $ch")"
  wm_key "$c" Escape || true
  await 30 not_viewable "$c" || true
  check "contents: Esc closes it" "no" \
    "$([ "$(xwininfo -id "$c" 2>/dev/null | sed -n 's/^ *Map State: //p')" = "IsViewable" ] && echo yes || echo no)"
fi
close_window "$w"

tally_end
