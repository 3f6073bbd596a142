#!/usr/bin/env bash
# The package as a user gets it: unpacked into a scratch root, its programs run from there on a
# small archive, the window started under Xvfb with a window manager and closed from outside, and
# its desktop entry, MIME type, manual pages, icons and completion checked by the tools that read
# them.
#   installed_test.sh PACKAGE.deb
set -uo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'x_stop; rm -rf "$work"' EXIT
cd "$work" || exit 1
# shellcheck source=archive.sh
source "$here/archive.sh"
# shellcheck source=tests/desktop/window_manager.sh
source "$here/../desktop/window_manager.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # WHAT COMMAND...
    local what=$1
    shift
    "$@" >"$work/check.log" 2>&1 || { fail "$what"; sed 's/^/  /' "$work/check.log" >&2; }
}

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: cannot unpack $deb" >&2; exit 1; }
cli=$root/usr/bin/korvex-cli
export LANG=C LANGUAGE= LC_ALL= LC_MESSAGES=

# korvex-cli on an archive.
# The package's version, as the package states it.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$cli" --version)" = "korvex-cli $version" ] || fail "korvex-cli --version: $("$cli" --version 2>&1) (the package: $version)"
# The completion is loaded by bash-completion, which the package recommends; the JSON Schema of
# --json is shipped.
dpkg-deb -f "$deb" Recommends | grep -qw bash-completion || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
check "the JSON Schema" python3 -m json.tool "$root/usr/share/korvex/korvex-cli.schema.json"
write_archive game.img infernus.dff inferno.txd
printf 'new data' >cheetah.dff
printf 'shorter' >inferno.txd
check "replace" "$cli" replace --yes game.img cheetah.dff inferno.txd
check "rebuild" "$cli" rebuild --yes game.img
listed=$("$cli" list game.img | cut -f4 | paste -sd' ')
[ "$listed" = "infernus.dff inferno.txd cheetah.dff" ] || fail "list after replace: $listed"
mkdir out
check "extract" "$cli" extract --yes game.img --to out cheetah.dff
[ "$(head -c 8 out/cheetah.dff)" = "new data" ] || fail "extracted data"
[ ! -e game.temp.img ] || fail "rebuild left its temporary file"
# The messages in the user's language.
for case in "C:Не удалось открыть IMG архив" "en_US.UTF-8:Could not open the IMG archive"; do
    message=$(LANG=${case%%:*} "$cli" list missing.img 2>&1 | head -1)
    [ "$message" = "${case#*:}" ] || fail "LANG=${case%%:*}: $message"
done

# The window, started from the unpacked root under a window manager and closed as a user closes
# it; its settings must land in XDG_CONFIG_HOME, never beside the program.
mkdir -p home config x
export HOME=$work/home XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
korvex=$root/usr/bin/korvex
window_test() {
    x_start "$work/x" 1024x768 && wm_start "$work/x/openbox.log" || return 1
    "$korvex" "$work/game.img" 2>"$work/window.err" &
    local pid=$! window= status=0
    await 60 window_shown "$pid" || { echo "the window did not appear"; status=1; }
    if [ -n "$window" ]; then
        # Closing through the window manager, as the close box does.
        wm_close "$window" "$pid" || { echo "the window did not close"; status=1; }
    fi
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
    wait "$pid" || { echo "korvex exited with $?"; status=1; }
    [ "$status" -eq 0 ] || cat "$work/window.err"
    return "$status"
}
window_shown() { # the program's main window, once mapped
    window=$(xdotool search --all --onlyvisible --pid "$1" --name '^Korvex v1\.4$' 2>/dev/null | head -n1)
    [ -n "$window" ]
}
if window_test >"$work/window.log" 2>&1; then grep '^note:' "$work/window.log" >&2 || true
else fail "the window"; sed 's/^/  /' "$work/window.log" >&2; fi
x_stop
settings=$XDG_CONFIG_HOME/korvex/korvex14.ini
if [ -f "$settings" ]; then
    grep -q "^ImgPath=$work/game.img"$'\r'"\$" "$settings" || fail "the settings do not hold the archive path"
else
    fail "no settings file in $XDG_CONFIG_HOME/korvex"
fi
[ ! -e "$root/usr/bin/korvex14.ini" ] || fail "the installed program wrote its settings beside itself"

# What the desktop reads.
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/korvex.desktop"
check "the MIME type's XML" xmllint --noout "$root/usr/share/mime/packages/korvex.xml"
check "update-mime-database" update-mime-database "$root/usr/share/mime"
cp game.img "no extension"
touch pair.img
for file in game.img "no extension" pair.img; do
    type=$(XDG_DATA_HOME=$work/none XDG_DATA_DIRS=$root/usr/share mimetype -b "$file")
    [ "$type" = "application/x-korvex-img" ] || fail "the type of $file: $type"
done
for size in 16 22 24 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x$size/apps/korvex.png" | grep -q "PNG image data, $size x $size" ||
        fail "the ${size}px icon"
done
check "the SVG icon" xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/korvex.svg"
for page in korvex-cli korvex; do
    check "man $page" bash -c "man -l '$root/usr/share/man/man1/$page.1.gz' | grep -q '^NAME'"
done
completions=$(bash -c 'source "$1"; COMP_WORDS=("$2" re); COMP_CWORD=1; COMP_LINE="$2 re"; COMP_POINT=${#COMP_LINE}
    _korvex_cli; echo "${COMPREPLY[*]}"' \
    _ "$root/usr/share/bash-completion/completions/korvex-cli" "$cli")
[ "$completions" = "replace rebuild rename" ] || fail "the installed completion: $completions"

[ "$failures" -eq 0 ] && echo "the installed package works"
exit "$failures"
