#!/usr/bin/env bash
# Entries dragged out of the contents window onto another program's window, as a user drags them
# to a file manager: openbox on Xvfb, the mouse moved by xdotool from outside, and a drop target
# of its own (drop_target) that copies what is dropped. The files must arrive with the entries'
# bytes, exactly the entries selected, and nothing may be extracted before the drop.
#   drag_out_test.sh KORVEX DROP_TARGET [PICTURE]
set -euo pipefail
target=$(realpath "$2")
picture=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/window_manager.sh
source "$here/window_manager.sh"
korvex_pid='' target_pid='' own_pids="korvex_pid target_pid"
desktop_start "$1"

# --- An archive of 40 entries, of which the filter "pick" shows 30 ----------------------------------
# VER2: "VER2", the count, then 32 bytes an entry (first block, blocks as a 16-bit number and a
# zero one, the name in 24 bytes); entry N at block N+1, one block each, its own text in it.
le32() { # the number's four bytes, lowest first
  local b
  for b in 0 8 16 24; do
    # shellcheck disable=SC2059 # the format is the byte's escape
    printf "\\$(printf %03o $((($1 >> b) & 255)))"
  done
}
archive="$work/gta3.img"
expected="$work/expected"
mkdir -p "$expected"
names=()
for i in $(seq 0 39); do
  if [ $((i % 4)) -eq 3 ]; then names+=("other$i.dat"); else names+=("$(printf 'pick%02d.dat' "$i")"); fi
done
{
  printf 'VER2'
  le32 ${#names[@]}
  for i in "${!names[@]}"; do
    le32 $((i + 1))
    printf '\001\000\000\000'
    printf '%s' "${names[$i]}"
    head -c $((24 - ${#names[$i]})) /dev/zero
  done
} >"$archive"
for i in "${!names[@]}"; do
  truncate -s $(((i + 1) * 2048)) "$archive"
  line="the data of ${names[$i]}, slot $i"
  printf '%s\n' "$line" >>"$archive"
  # What extraction writes: the whole block.
  { printf '%s\n' "$line"; head -c $((2048 - ${#line} - 1)) /dev/zero; } >"$expected/${names[$i]}"
done
truncate -s $(((${#names[@]} + 1) * 2048)) "$archive"
for n in "${names[@]}"; do [[ $n == pick* ]] && echo "$n"; done >"$expected/picked"

printf 'Left=10\r\nTop=60\r\nWidth=260\r\nHeight=450\r\nImgPath=%s\r\n' "$archive" >"$ini"

# --- The drop target, at the bottom right; the program, and its contents window -------------------
out="$work/dropped"
mkdir -p "$out"
"$target" "$out" "Drop target" >"$work/target.log" 2>&1 &
target_pid=$!
t=
target_window() { t=$(xdotool search --all --onlyvisible --pid "$target_pid" --name '^Drop target$' 2>/dev/null | head -n1); [ -n "$t" ]; }
await 60 target_window || { echo "the drop target never came up" >&2; cat "$work/target.log" >&2; exit 1; }
await 60 wm_manages "$t" || { echo "the drop target is not managed" >&2; exit 1; }
xdotool windowmove --sync "$t" 900 640 >/dev/null 2>&1 || true

korvex_start --onlyvisible
w=$win
wm_key "$w" F3
await 60 own_window '^gta3\.img — Korvex$' --onlyvisible || { echo "the contents window never came up" >&2; exit 1; }
c=$win
await 60 wm_manages "$c" || { echo "the contents window is not managed" >&2; exit 1; }

exported() { find "$XDG_CACHE_HOME/korvex-out" -type f 2>/dev/null | wc -l; }

# The filter first has the keys; then the table, where Ctrl+A selects what the filter shows.
wm_key "$c" p && xdotool type --delay 50 ick && wm_key "$c" Tab && wm_key "$c" ctrl+a

geometry() { # geometry WINDOW: "x y width height" of its inside, on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /^ *Width/ {w=$NF}
                           /^ *Height/ {h=$NF} END {print x, y, w, h}'
}
read -r cx cy cw ch <<<"$(geometry "$c")"
read -r tx ty tw th <<<"$(geometry "$t")"
# A point on the table's rows (the table fills the left of the window below the filter), and the
# middle of the drop target.
sx=$((cx + cw / 8)) sy=$((cy + ch * 2 / 5))
dx=$((tx + tw / 2)) dy=$((ty + th / 2))

# --- The drag: pressed on a selected row, moved over the target, let go there -----------------------
xdotool mousemove --sync "$sx" "$sy"
sleep 0.3
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync "$((sx + step * 6))" "$((sy + step * 3))"
  sleep 0.1
done
check "nothing extracted when the drag begins" 0 "$(exported)"
for step in $(seq 1 12); do
  xdotool mousemove --sync "$((sx + 36 + (dx - sx - 36) * step / 12))" "$((sy + 18 + (dy - sy - 18) * step / 12))"
  sleep 0.1
done
entered=no
await 30 test -e "$out/entered" && entered=yes
check "the drop target sees the drag come" yes "$entered"
for step in 1 2 3; do
  xdotool mousemove --sync "$((dx + step))" "$dy"
  sleep 0.1
done
check "nothing extracted while the drag is over the target" 0 "$(exported)"
if [ -n "$picture" ]; then
  xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$picture" 2>/dev/null || true
fi
xdotool mouseup 1
dropped=no
await 60 test -e "$out/dropped" && dropped=yes
check "the files are dropped" yes "$dropped"

if [ "$dropped" = yes ]; then
  check "exactly the entries selected arrive" "$(cat "$expected/picked")" "$(sort "$out/dropped")"
  same=0
  while read -r n; do
    if cmp -s "$expected/$n" "$out/files/$n"; then same=$((same + 1)); else fail "$n: not the entry's bytes"; fi
  done <"$expected/picked"
  check "each with its entry's bytes" "$(wc -l <"$expected/picked")" "$same"
  check "extracted into a folder of their own under the cache" "$(wc -l <"$expected/picked")" \
    "$(find "$XDG_CACHE_HOME/korvex-out" -mindepth 2 -maxdepth 2 -type f -name 'pick*.dat' | wc -l)"
fi
check "no box" "" "$(xdotool search --all --onlyvisible --pid "$korvex_pid" --name '^Korvex$' 2>/dev/null || true)"

# --- Dragged back onto the table: no files to add, refused; nothing extracted, nothing written -----
cp "$archive" "$work/before.img"
before=$(exported)
xdotool mousemove --sync "$sx" "$sy"
sleep 0.3
xdotool mousedown 1
for step in $(seq 1 10); do
  xdotool mousemove --sync "$((sx + step * 4))" "$((sy + step * 8))"
  sleep 0.1
done
xdotool mouseup 1
sleep 1 # a refused drop leaves nothing to wait for; a box would be up by now
check "dropped back: no box" "" "$(xdotool search --all --onlyvisible --pid "$korvex_pid" --name '^Korvex$' 2>/dev/null || true)"
check "dropped back: nothing extracted" "$before" "$(exported)"
check "dropped back: the archive unchanged" yes "$(cmp -s "$archive" "$work/before.img" && echo yes || echo no)"

# The folders go when the program ends.
wm_close "$w" "$korvex_pid" || kill "$korvex_pid" 2>/dev/null || true
wait "$korvex_pid" 2>/dev/null || true
korvex_pid=
check "the extracted files are removed when the program ends" 0 "$(exported)"

tally_end
