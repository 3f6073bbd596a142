#!/usr/bin/env bash
# Sources the bash completion and asks it for completions as bash would, one case a line; then
# presses Tab in a real bash for the hostile entry names.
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
# What the script asks of readline: compopt works only inside a completion that bash runs, so it
# is stood in for here.
compoptions=
compopt() { compoptions+=" $*"; }
# Asks for the completions of the command line WORD... as typed (quotes and backslashes as the
# user typed them), the cursor at its end. Sets got: the completions, sorted.
complete_line() {
    local line=$program word
    for word in "$@"; do line+=" $word"; done
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=("$program" "$@") # as bash splits them where no ":", "=" or "(" stands
    COMP_CWORD=$#
    COMPREPLY=()
    compoptions=
    _korvex_cli
    got=()
    [ "${#COMPREPLY[@]}" -gt 0 ] && mapfile -d '' -t got < <(printf '%s\0' "${COMPREPLY[@]}" | LC_ALL=C sort -zu)
    # Each completion once: readline would list one offered twice twice.
    if [ "${#got[@]}" -ne "${#COMPREPLY[@]}" ]; then
        echo "FAIL: korvex-cli $*| offers some twice: $(printf '[%s] ' "${COMPREPLY[@]}")" >&2
        failures=$((failures + 1))
    fi
}
# expect WANTED WORD...: the completions of the last word, sorted and joined by spaces.
expect() {
    local wanted=$1
    shift
    complete_line "$@"
    local shown
    shown=$(printf '%s\n' "${got[@]}" | sed '/^$/d' | paste -sd' ')
    if [ "$shown" != "$wanted" ]; then
        echo "FAIL: korvex-cli $*|" >&2
        echo "  wanted: $wanted" >&2
        echo "  got:    $shown" >&2
        failures=$((failures + 1))
    fi
}
# expect_each WANTED... @ WORD...: each completion exactly as readline is to insert it, and
# that readline is not asked to quote it once more (-o filenames).
expect_each() {
    local wanted=()
    while [ "$1" != "@" ]; do wanted+=("$1"); shift; done
    shift
    [ "${#wanted[@]}" -gt 0 ] && mapfile -d '' -t wanted < <(printf '%s\0' "${wanted[@]}" | LC_ALL=C sort -zu)
    complete_line "$@"
    local g w
    g=$(printf '[%s] ' "${got[@]}")
    w=$(printf '[%s] ' "${wanted[@]}")
    if [ "$g" != "$w" ] || [[ $compoptions == *"-o filenames"* ]]; then
        echo "FAIL: korvex-cli $*|" >&2
        echo "  wanted: $w" >&2
        echo "  got:    $g (compopt:$compoptions)" >&2
        failures=$((failures + 1))
    fi
}

# The completion knows what each argument of each command completes to: the commands and their
# arguments are the program's, from its help.
for command in $(_korvex_cli_help_section Subcommands "$program" | awk '{ print $1 }'); do
    while read -r position _; do
        _korvex_cli_completes=
        _korvex_cli_role "$position"
        [ -n "$_korvex_cli_completes" ] && continue
        echo "FAIL: korvex-cli $command's $position: _korvex_cli_role does not know it" >&2
        failures=$((failures + 1))
    done < <(_korvex_cli_help_section Positionals "$program" "$command")
done

expect "apply batch check delete diff extract history info list rebuild rename replace show textures undo" ""
expect "rebuild rename replace" re
expect "--help --version" --
expect "--keep-going --keep-names" replace --kee
expect "--no-gaps --no-shrink --no-zero-fill --no-zero-pad" replace -y --no
expect "--dry-run --help --json --keep-undo --order --yes -h -y" rebuild -
# The archive: .img in any case, and folders to walk into.
expect "Other Game.IMG game.img models" list ""
expect "game.img" rebuild --yes g
# diff's OTHER is an archive too.
expect "Other Game.IMG game.img models" diff game.img ""
# apply's folders are folders.
expect "models" apply ""
expect "models" apply models ""
# Entry names come from the archive named before them, whatever options stand between.
expect "inferno.txd infernus.dff" extract game.img --to models inf
expect "infernus.dff" extract --to models game.img infernus
expect "infernus.dff" show game.img infernus
expect "inferno.txd infernus.dff" textures --to models game.img inf
expect "" extract missing.img ""
expect "inferno.txd infernus.dff" delete game.img inf
expect "infernus.dff" rename game.img infernus
expect "" rename game.img infernus.dff infernus2.dff ""
# An option's folder value completes to folders only.
expect "models" extract game.img --to ""
# The files to write: any file.
expect "Other Game.IMG game.img models readme.txt" replace game.img ""
expect "readme.txt" replace game.img models/x.dff r
# The folder of --from, the list of --files-from and --names-from, and after options that take no
# value (whatever CLI11 says of them: "Excludes:", "Needs:") the arguments go on in turn.
expect "models" replace game.img --from ""
expect "readme.txt" replace game.img --files-from r
expect "readme.txt" extract game.img --to models --names-from r
expect "readme.txt" replace --from models --recursive game.img r
expect "readme.txt" replace game.img --from models --include '*.dff' r
expect "inferno.txd infernus.dff" extract --overwrite game.img --to models inf
expect "inferno.txd infernus.dff" delete -0 game.img inf
# A command that takes no more arguments offers nothing.
expect "" rebuild game.img ""
# An option's value after "=" completes too.
expect "models" extract game.img --to=m
# A quoted archive name is the archive it names.
expect "inferno.txd infernus.dff" delete "'Other Game.IMG'" inf
expect "inferno.txd infernus.dff" delete 'Other\ Game.IMG' inf
expect "Other Game.IMG" list '"Oth'

# Hostile entry names: offered as their bytes, never expanded, and quoted for the place they go
# (outside quotes, or inside the quote the user opened). A name that begins with "-" only after
# "--", where it is no option.
hostile=('$(touch PWNED)' '`id>PWNED2`' '$HOME.dff' '*' "it's.dff" 'say "hi".dff' 'a b.dff'
    'back\slash.dff' $'new\nline.dff' $'tab\t.dff' '-rf.dff' '--yes' 'x=y:z(1).dff'
    $'\xec\xe0\xf8.dff' '~user.dff' '[ab].dff' 'wow!.dff')
write_archive evil.img "${hostile[@]}"
expect_each '\$\(touch\ PWNED\)' '\`id\>PWNED2\`' '\$HOME.dff' '\*' "it\\'s.dff" 'say\ \"hi\".dff' \
    'a\ b.dff' 'back\\slash.dff' "\$'new\\nline.dff'" "\$'tab\\t.dff'" 'x=y:z\(1\).dff' \
    "\$'\\354\\340\\370.dff'" '\~user.dff' '\[ab\].dff' 'wow\!.dff' @ delete evil.img ""
expect_each '\$\(touch\ PWNED\)' '\$HOME.dff' @ delete evil.img '\$'
expect_each '\$(touch PWNED)' @ delete evil.img '"$('
expect_each '\`id\>PWNED2\`' @ extract evil.img --to models '\`'
expect_each '\*' @ delete evil.img '\*'
expect_each "it\\'s.dff" @ delete evil.img "it\\'"
expect_each "it'\\''s.dff" @ delete evil.img "'it"
expect_each 'say "hi".dff' @ delete evil.img "'say \""
expect_each 'say \"hi\".dff' @ delete evil.img '"say'
expect_each 'wow"\!".dff' @ delete evil.img '"wow'
expect_each 'a\ b.dff' @ delete evil.img 'a\ '
expect_each 'back\\slash.dff' @ delete evil.img 'back\\'
expect_each "\$'new\\nline.dff'" @ rename evil.img new
expect_each $'tab\t.dff' @ delete evil.img "'tab	"
expect_each '\[ab\].dff' @ delete evil.img '['
expect_each '\~user.dff' @ delete evil.img '\~'
# Readline replaces only the text after an unquoted ":", "=" or "(": so does the completion.
expect_each 'y:z\(1\).dff' @ delete evil.img x=
expect_each 'z\(1\).dff' @ delete evil.img x=y:
expect_each 'z\(1\).dff' @ delete evil.img 'x=y:z\('
expect_each 'x=y:z(1).dff' @ delete evil.img '"x=y:z('
# Before "--", a word that begins with "-" is an option; after it, a name.
expect_each --dry-run --help --json --names-from --null --yes -0 -h -y @ delete evil.img -
expect_each '-rf.dff' '--yes' @ delete evil.img -- -
expect_each '-rf.dff' @ delete -y evil.img -- a.dff -r
for pwned in PWNED PWNED2; do
    [ -e "$pwned" ] && { echo "FAIL: an entry name was run: $pwned exists" >&2; failures=$((failures + 1)); }
done

# The same through a real bash, as a user presses Tab: readline inserts each name quoted, and the
# shell hands the program the name's bytes. Each line is typed, completed with Tab, taken to its
# start (Ctrl-A) and given to `shown`, which writes down its last argument. Only bytes that a
# terminal passes on unchanged before readline starts are typed (no Ctrl-U or Ctrl-C).
if command -v script >/dev/null 2>&1; then
    {
        echo "PS1='$ '"
        printf 'PATH=%q:$PATH\n' "$(dirname "$program")"
        printf 'source %q\n' "$script"
        echo "shown() { printf '%s\\0' \"\${@: -1}\" >>shown.out; }"
    } >rc
    typed=('\$\(' '\$H' '"\$H' '\`' '\*' 'it' "'it" "'sa" '"sa' '"wo' 'wo' 'a\ ' 'back' 'new'
        'tab' 'x=' 'x=y:' '\[' '\~' '-- -r')
    wantedShown=('$(touch PWNED)' '$HOME.dff' '$HOME.dff' '`id>PWNED2`' '*' "it's.dff" "it's.dff"
        'say "hi".dff' 'say "hi".dff' 'wow!.dff' 'wow!.dff' 'a b.dff' 'back\slash.dff'
        $'new\nline.dff' $'tab\t.dff' 'x=y:z(1).dff' 'x=y:z(1).dff' '[ab].dff' '~user.dff' '-rf.dff')
    for t in "${typed[@]}"; do printf 'korvex-cli delete evil.img %s\t\001shown \n' "$t"; done >keys
    printf 'exit\n' >>keys
    HOME=$work TERM=dumb timeout 120 script -q -c "bash --noprofile --rcfile rc -i" /dev/null <keys >/dev/null 2>&1
    shownNames=()
    [ -f shown.out ] && mapfile -d '' -t shownNames <shown.out
    for ((k = 0; k < ${#typed[@]}; k++)); do
        if [ "${shownNames[k]-}" != "${wantedShown[k]}" ]; then
            echo "FAIL: Tab after 'korvex-cli delete evil.img ${typed[k]}'" >&2
            echo "  wanted: $(printf '%q' "${wantedShown[k]}")" >&2
            echo "  got:    $(printf '%q' "${shownNames[k]-}")" >&2
            failures=$((failures + 1))
        fi
    done
    for pwned in PWNED PWNED2; do
        [ -e "$pwned" ] && { echo "FAIL: Tab ran an entry name: $pwned exists" >&2; failures=$((failures + 1)); }
    done
else
    echo "no script(1) here: Tab in a real bash is not tried" >&2
fi

[ "$failures" -eq 0 ] && echo "all completions as expected"
exit "$failures"
