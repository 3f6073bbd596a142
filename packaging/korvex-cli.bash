# bash completion for korvex-cli.
# The commands, their options and the names of their arguments are read from the program's own
# help, so a new command or option completes without a change here. The first argument of a
# command completes to .img archives; NAME-like arguments to the entries of that archive; an
# option's DIR or FILE value, and other arguments, to folders or files.

# The first column of one section of `korvex-cli [COMMAND] --help`: "list", "-y,--yes",
# "--to TEXT:DIR REQUIRED", "ARCHIVE TEXT REQUIRED". $1: the section heading ("Subcommands",
# "Options", "Positionals"); the rest: the program and its command.
_korvex_cli_help_section() {
    local section=$1
    shift
    LC_ALL=C LANGUAGE= "$@" --help 2>/dev/null | awk -v section="$section:" '
        /^[^ ]/ { inside = ($0 == section); next }
        inside && /^  [^ ]/ { sub(/^  /, ""); sub(/  .*/, ""); print }'
}

# Completes files (folders included, so one can walk into them) whose names match the glob $1.
_korvex_cli_files() {
    local IFS=$'\n' glob=$1
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -d -- "$cur"))
    COMPREPLY+=($(compgen -f -X "!$glob" -- "$cur"))
}

_korvex_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()
    [ "${program:0:2}" = "~/" ] && program=$HOME/${program:2}
    command -v "$program" >/dev/null 2>&1 || return 0

    # The command: the first word after the program that is not an option.
    local i command= commandAt=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *) command=${COMP_WORDS[i]}; commandAt=$i; break ;;
        esac
    done

    if [ -z "$command" ]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_korvex_cli_help_section Options "$program" |
                awk '{ gsub(",", " ", $1); print $1 }')" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_korvex_cli_help_section Subcommands "$program" |
                awk '{ print $1 }')" -- "$cur"))
        fi
        return 0
    fi

    # This command's options: "-y,--yes  ..." or "--to TEXT:DIR REQUIRED  ...". An option with
    # a value type takes the next word; its type says what that word is.
    local options
    options=$(_korvex_cli_help_section Options "$program" "$command")
    local line names kind
    while read -r names kind _; do
        case $kind in
        [A-Z]*) ;;
        *) continue ;;
        esac
        local name
        for name in ${names//,/ }; do
            if [ "$name" = "$prev" ]; then
                case $kind in
                *:DIR*) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
                *) _korvex_cli_files '*' ;;
                esac
                return 0
            fi
        done
    done <<<"$options"

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(awk '{ gsub(",", " ", $1); print $1 }' <<<"$options")" -- "$cur"))
        return 0
    fi

    # Which positional this word is: count the earlier words that are neither options nor the
    # values of options.
    local words=() takesValue
    for ((i = commandAt + 1; i < COMP_CWORD; i++)); do
        local word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            takesValue=$(awk -v w="$word" '{ n = split($1, a, ","); for (k = 1; k <= n; k++)
                if (a[k] == w && $2 ~ /^[A-Z]/) print "yes" }' <<<"$options")
            [ -n "$takesValue" ] && ((i++))
            continue
        fi
        words+=("$word")
    done
    local positionals=() position rest repeats=
    while read -r position rest; do
        [ -z "$position" ] && continue
        positionals+=("$position")
        [[ $rest == *...* ]] && repeats=$position # "NAME TEXT ... REQUIRED" takes the rest
    done < <(_korvex_cli_help_section Positionals "$program" "$command")
    local count=${#words[@]} role=
    if [ "$count" -lt "${#positionals[@]}" ]; then
        role=${positionals[count]}
    elif [ "${#positionals[@]}" -gt 0 ] && [ "$repeats" = "${positionals[${#positionals[@]}-1]}" ]; then
        role=$repeats
    fi

    case $role in
    ARCHIVE) _korvex_cli_files '*.[iI][mM][gG]' ;;
    NAME | ENTRY | OLD)
        # The entries of the archive named before: the fourth field of each listed line.
        local archive=${words[0]} IFS=$'\n'
        [ "${archive:0:2}" = "~/" ] && archive=$HOME/${archive:2}
        [ -f "$archive" ] && COMPREPLY=($(compgen -W "$("$program" list "$archive" 2>/dev/null |
            cut -f4)" -- "$cur"))
        ;;
    "") ;;
    *) _korvex_cli_files '*' ;;
    esac
    return 0
}

complete -F _korvex_cli korvex-cli
