#!/usr/bin/env bash
# The manual of korvex-cli is written by hand; this keeps it complete: every command that
# `korvex-cli --help` lists has its own section, and every option of every command is described.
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

commands=$(section Subcommands)
[ -n "$commands" ] || fail "no commands in the help"
general=$(options)
for option in $general; do
    grep -qF -- "$(troff "$option")" "$page" || fail "$page: option $option"
done
for command in $commands; do
    grep -qE "^\.SS \"?$command( |\"|$)" "$page" || fail "$page: no section for the command $command"
    for option in $(options "$command"); do
        # --help, as every command has it, is described once among the general options.
        grep -qxF -- "$option" <<<"$general" && continue
        # The section of this command: from its heading to the next heading.
        awk -v command="$command" '
            /^\.S[SH] / { inside = ($0 ~ "^\\.SS \"?" command "( |\"|$)") }
            inside' "$page" | grep -qF -- "$(troff "$option")" ||
            fail "$page: $command's option $option"
    done
done

shift
for each in "$page" "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$each" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$each: $warnings"
done

[ "$failures" -eq 0 ] && echo "the manual is complete"
exit "$failures"
