#!/usr/bin/env bash
# Sources the bash completion and asks it for completions as bash would, one case a line.
#   completion_test.sh KORVEX_CLI COMPLETION_SCRIPT
set -uo pipefail
program=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
cd "$work" || exit 1

# shellcheck source=archive.sh
source "$here/archive.sh"
write_archive game.img infernus.dff inferno.txd
mkdir models
touch readme.txt models/x.dff
cp game.img "Other Game.IMG"

# shellcheck source=/dev/null
source "$script"

failures=0
# expect WANTED WORD...: the completions of the last word, sorted and joined by spaces.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _korvex_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u | paste -sd' ')
    if [ "$got" != "$wanted" ]; then
        echo "FAIL: korvex-cli $*|" >&2
        echo "  wanted: $wanted" >&2
        echo "  got:    $got" >&2
        failures=$((failures + 1))
    fi
}

expect "extract list rebuild replace" ""
expect "rebuild replace" re
expect "--help --version" --
expect "--keep-going --keep-names" replace --kee
expect "--no-gaps --no-shrink --no-zero-fill --no-zero-pad" replace -y --no
expect "--help --yes -h -y" rebuild -
# The archive: .img in any case, and folders to walk into.
expect "Other Game.IMG game.img models" list ""
expect "game.img" rebuild --yes g
# Entry names come from the archive named before them, whatever options stand between.
expect "inferno.txd infernus.dff" extract game.img --to models inf
expect "infernus.dff" extract --to models game.img infernus
expect "" extract missing.img ""
# An option's folder value completes to folders only.
expect "models" extract game.img --to ""
# The files to write: any file.
expect "Other Game.IMG game.img models readme.txt" replace game.img ""
expect "readme.txt" replace game.img models/x.dff r
# A command that takes no more arguments offers nothing.
expect "" rebuild game.img ""

[ "$failures" -eq 0 ] && echo "all completions as expected"
exit "$failures"
