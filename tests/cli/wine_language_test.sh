#!/usr/bin/env bash
# korvex-cli.exe under Wine as a Windows user starts it, with no locale variable in its
# environment: the user's display language decides, Russian on a Russian Windows and English on
# an English one; a variable that is set still decides. Wine takes its display language from
# LC_MESSAGES, which it also hands to the program; cmd removes it again before the program starts.
#   wine_language_test.sh KORVEX-CLI.EXE      (WINEPREFIX: the Wine prefix to run in)
set -euo pipefail
exe=$(realpath "$1")
: "${WINEPREFIX:?the Wine prefix to run in}"
case "$exe" in *' '*) echo "a path without blanks is needed for cmd: $exe" >&2; exit 2 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'VER2\0\0\0\0' >empty.img # an archive without entries
mkdir out

failures=0
passed=0
# run DISPLAY-LANGUAGE ASSIGNMENTS EXPECTED-OPEN-FAILURE EXPECTED-NOTE
run() {
  local display=$1 assignments=$2 open=$3 note=$4 what
  what="display language $display${assignments:+, $assignments}"
  local commands="set LC_MESSAGES=&&"
  for a in $assignments; do commands+=" set $a&&"; done
  for step in open note; do
    local args="list missing.img" want=$open
    [ "$step" = note ] && args="extract empty.img --to out x.dff" && want=$note
    env -u LANG -u LANGUAGE -u LC_ALL LC_MESSAGES="$display" LC_CTYPE=C.UTF-8 WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" wine cmd /c "$commands Z:$exe $args" >/dev/null 2>err || true
    if grep -qF "$want" err; then
      passed=$((passed + 1))
    else
      echo "FAILED: $what, $args: expected '$want' in:" >&2
      sed 's/^/  /' err >&2
      failures=$((failures + 1))
    fi
  done
}
ru_open="Не удалось открыть IMG архив"
en_open="Could not open the IMG archive"
ru_note="korvex-cli: нет в архиве: x.dff"
en_note="korvex-cli: not in the archive: x.dff"

# Nothing set: the display language, for the commands and korvex-cli's own notes alike.
run ru_RU.UTF-8 "" "$ru_open" "$ru_note"
run C.UTF-8 "" "$en_open" "$en_note" # Wine's display language without a locale is US English
# A variable decides over the display language.
run ru_RU.UTF-8 "LANG=en_US" "$en_open" "$en_note"
run C.UTF-8 "LANGUAGE=ru" "$ru_open" "$ru_note"
# C names no language: Russian as Korvex always spoke, korvex-cli's own notes too.
run ru_RU.UTF-8 "LANG=C" "$ru_open" "$ru_note"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
