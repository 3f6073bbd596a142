# shellcheck shell=bash
# What the tests that run the window under a real window manager share: an X server (Xvfb) and
# openbox of their own, keys pressed in a window and a window closed as a user does it. Every
# step waits on the state it needs, checked from outside (xprop, xwininfo, xdotool), within
# generous upper bounds instead of fixed pauses: on a loaded machine each step takes as long as it
# takes, and a step is only taken once the one before it shows.
#   source window_manager.sh
# Sets DISPLAY, X_PID and WM_PID; the caller ends those two processes (x_stop), or desktop_start
# has them ended at the exit. Works under set -e too.

# The tally of a test's checks: fail WHAT, check WHAT EXPECTED ACTUAL, and tally_end [NOTE] last,
# which says the count and fails when any check did.
failures=0
passed=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
check() {
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else fail "$1: expected '$2', got '$3'"; fi
}
tally_end() {
  echo "$passed passed, $failures failed${1:+; $1}"
  [ "$failures" -eq 0 ]
}

# await SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds, for at most SECONDS.
# Gives up at once when the window manager has exited: nothing on the screen changes then.
await() {
  local limit=$((SECONDS + $1))
  shift
  until "$@"; do
    if [ -n "${WM_PID:-}" ] && ! kill -0 "$WM_PID" 2>/dev/null; then return 1; fi
    [ "$SECONDS" -lt "$limit" ] || return 1
    sleep 0.05
  done
}

# x_start FOLDER WIDTHxHEIGHT: an X server on a display it picks itself (-displayfd: no race for a
# free number). -noreset: a server resets when its last client disconnects, and drops a client
# that is connecting meanwhile; the window manager, starting beside a first short-lived xprop,
# then never comes up ("Failed to open the display").
# Then one synthetic key (Shift, on the empty screen) before any client connects: the first key
# xdotool sends is the first from the server's XTEST keyboard, which the server and its clients
# then take in; under load an Alt+F4 sent first thing went past openbox's grab to the window and
# closed nothing.
x_start() {
  Xvfb -displayfd 3 -screen 0 "$2x24" -nolisten tcp -noreset 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  X_PID=$!
  if ! await 60 test -s "$1/display"; then
    echo "Xvfb did not start:" >&2
    cat "$1/xvfb.log" >&2
    return 1
  fi
  DISPLAY=":$(head -n1 "$1/display")"
  export DISPLAY
  xdotool key shift
}

# x_stop: ends the window manager and the X server, if they run.
x_stop() {
  local p
  for p in "${WM_PID:-}" "${X_PID:-}"; do
    [ -n "$p" ] || continue
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  WM_PID='' X_PID=''
}

wm_supports() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -qw "$1"; }
wm_desktops() { xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | sed -n 's/.* = //p'; }
wm_has_desktops() { [ "$(wm_desktops)" = "$1" ]; }
wm_counts_desktops() { [ -n "$(wm_desktops)" ]; }

# wm_start LOG: openbox, once it has started. It claims the screen first, then reads its
# configuration, grabs its keys and takes the windows already there; a window mapped meanwhile
# may be left unmanaged. So it is asked for another number of desktops, which it sets only from
# its main loop: one, or two when it has one.
wm_start() {
  openbox --sm-disable >"$1" 2>&1 &
  WM_PID=$!
  local desktops=
  if await 60 wm_supports _NET_ACTIVE_WINDOW && await 60 wm_counts_desktops; then
    desktops=$(( $(wm_desktops) == 1 ? 2 : 1 ))
    xdotool set_num_desktops "$desktops" || desktops=
  fi
  if [ -z "$desktops" ] || ! await 60 wm_has_desktops "$desktops"; then
    local status=0
    if kill -0 "$WM_PID" 2>/dev/null; then echo "openbox did not start:" >&2
    else wait "$WM_PID" || status=$?; echo "openbox exited ($status):" >&2; fi
    cat "$1" >&2
    return 1
  fi
}

map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }

# wm_manages WINDOW: shown, and managed by the window manager (its state set, in its client
# list). Openbox takes a window only once its key bindings are in place.
wm_manages() {
  [ "$(map_state "$1")" = IsViewable ] &&
    xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal' &&
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qiw "$(printf '0x%x' "$1")"
}

# wm_focused WINDOW: the active window, with the keyboard focus.
wm_focused() {
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# wm_key WINDOW KEY: KEY pressed in WINDOW, once the window manager manages it and has given it
# the keyboard.
wm_key() {
  await 60 wm_manages "$1" || { echo "window $1 is not managed (map state: $(map_state "$1"))" >&2; return 1; }
  wm_focused "$1" || timeout 60 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  await 60 wm_focused "$1" || { echo "window $1 did not get the focus" >&2; return 1; }
  xdotool key --clearmodifiers "$2"
}

# wm_close WINDOW PID: Alt+F4 in the window, as a user closes it through the window manager, then
# waits for the program to end. Pressed once more, as a user would, only when the window is still
# there, managed and with the focus, that is when the key has done nothing a user could see; the
# note says so in the log.
wm_close() {
  local attempt
  for attempt in 1 2; do
    wm_key "$1" alt+F4 || return 1
    await 20 wm_process_gone "$2" && return 0
    if ! wm_manages "$1" || ! wm_focused "$1"; then break; fi
    echo "note: the window was still open and focused after Alt+F4 $attempt" >&2
  done
  ! kill -0 "$2" 2>/dev/null
}

wm_process_gone() { ! kill -0 "$1" 2>/dev/null; }

# desktop_start KORVEX: what a test of the program on this screen sets up first. A scratch folder
# $work, with the home, configuration, cache and runtime folders in it, so that nothing of the
# user's is read or written; the X server and openbox; and the program copied to $app as a
# portable install, its settings file $ini beside it. At the exit the processes whose ids the
# variables named in $own_pids hold (default: korvex_pid) are ended, then the screen, and the
# folder goes. Ends the script when the screen does not come up.
desktop_start() {
  work=$(mktemp -d)
  : "${own_pids:=korvex_pid}"
  trap desktop_end EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  x_start "$work" 1280x1024 || exit 1
  wm_start "$work/openbox.log" || exit 1
  app="$work/app"
  mkdir -p "$app"
  cp "$1" "$app/korvex" # a portable install: the settings file lives beside the program
  # shellcheck disable=SC2034 # for the test to write
  ini="$app/korvex14.ini"
}

desktop_end() {
  local name
  for name in $own_pids; do
    [ -z "${!name:-}" ] || kill "${!name}" 2>/dev/null || true
  done
  x_stop
  rm -rf "$work"
}

# own_window TITLE [SEARCH OPTION...]: sets $win to a window of the program ($korvex_pid) with
# that title, shown or not (with --onlyvisible, shown).
own_window() {
  local title=$1
  shift
  win=$(xdotool search --all "$@" --pid "$korvex_pid" --name "$title" 2>/dev/null | head -n1)
  [ -n "$win" ]
}

# korvex_start [SEARCH OPTION...]: the program from $app, its output in $work/korvex.log; its id in
# $korvex_pid, and its main window's in $win once own_window finds it with those options. Ends the
# script, showing the program's output, when the window never comes up.
korvex_start() {
  "$app/korvex" >"$work/korvex.log" 2>&1 &
  korvex_pid=$!
  await 60 own_window '^Korvex v1\.4$' "$@" || {
    echo "the window never came up" >&2
    cat "$work/korvex.log" >&2
    exit 1
  }
}
