#!/usr/bin/env bash
# The manual of korvex-cli is written by hand; this keeps it and the program's table of
# subcommands (cli/subcommands.cpp, as `korvex-cli [COMMAND] --help` prints it) in agreement:
# every command has its own section, whose heading names its arguments, and every option of every
# command is described; and the manual describes no command or option the program lacks.
# Every page given must also format without a warning from man.
#   manpage_test.sh KORVEX_CLI KORVEX_CLI_PAGE [OTHER_PAGE...]
set -uo pipefail
program=$1
page=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The first column of one section of a help text (see the bash completion).
section() {
    local heading=$1
    shift
    LC_ALL=C LANGUAGE= "$program" "$@" --help | awk -v heading="$heading:" '
        /^[^ ]/ { inside = ($0 == heading); next }
        inside && /^  [^ ]/ { sub(/^  /, ""); sub(/  .*/, ""); print }'
}
# How troff source spells an option: each '-' as '\-'.
troff() { sed 's/-/\\-/g' <<<"$1"; }

options() { # [COMMAND]
    section Options "$@" | awk '{ print $1 }' | tr ',' '\n'
}
positionals() { # COMMAND
    section Positionals "$1" | awk '{ print $1 }'
}
# The lines of the page's part for one command: from its heading to the next heading.
part() { # COMMAND
    awk -v command="$1" '
        /^\.S[SH] / { inside = ($0 ~ "^\\.SS \"?" command "( |\"|$)") }
        inside' "$page"
}
# The options a part of the page describes: each term of a .TP paragraph, "\-" read as "-".
described() {
    awk 'term { print } { term = ($0 == ".TP") }' | grep -o '\\-[-\\a-z0-9]*' | sed 's/\\-/-/g'
}

commands=$(section Subcommands)
[ -n "$commands" ] || fail "no commands in the help"
general=$(options)
for option in $general; do
    grep -qF -- "$(troff "$option")" "$page" || fail "$page: option $option"
done
for command in $commands; do
    heading=$(grep -E "^\.SS \"?$command( |\"|$)" "$page")
    [ -n "$heading" ] || fail "$page: no section for the command $command"
    for positional in $(positionals "$command"); do
        grep -qF -- "\\fI$positional\\fR" <<<"$heading" ||
            fail "$page: the heading of $command does not name its $positional"
    done
    own=$(options "$command")
    for option in $own; do
        # --help, as every command has it, is described once among the general options.
        grep -qxF -- "$option" <<<"$general" && continue
        part "$command" | grep -qF -- "$(troff "$option")" || fail "$page: $command's option $option"
    done
    for option in $(part "$command" | described); do
        grep -qxF -- "$option" <<<"$own" || fail "$page: $command has no option $option"
    done
done
# The other way round: a section for each command the program has, and no more.
for command in $(awk '/^\.SH / { inside = ($0 == ".SH COMMANDS") } inside && /^\.SS / {
        sub(/^\.SS "?/, ""); sub(/[ "].*/, ""); print }' "$page"); do
    grep -qxF -- "$command" <<<"$commands" || fail "$page: a section for $command, which is no command"
done
for option in $(awk '/^\.SH / { inside = ($0 == ".SH OPTIONS") } inside' "$page" | described); do
    grep -qxF -- "$option" <<<"$general" || fail "$page: korvex-cli has no option $option"
done

shift
for each in "$page" "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$each" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$each: $warnings"
done

[ "$failures" -eq 0 ] && echo "the manual is complete"
exit "$failures"
