# bash completion for korvex-cli.
# The commands, their options and the names of their arguments are read from the program's own
# help (made from its table of subcommands), so a new command or option completes without a
# change here. What an argument completes to goes by its name (_korvex_cli_role): the ARCHIVE
# (and diff's OTHER) to .img archives, a NAME or OLD to the entries of that archive, the others to
# files; an option's DIR value to folders, its other values to files.
#
# Entry names come from archives that anyone may have written. They are data here and nothing
# else: compared as bytes, never handed to compgen -W or eval (which would expand $(...), `...`,
# $VAR and globs), and offered quoted, so that the shell reads back exactly the entry's bytes.
# Readline's own file-name quoting is not enough for them: it leaves "$HOME" and the ")" of
# "$(...)" as they are.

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

# The words of the command line up to the cursor as the shell will hand them to the program:
# quotes and backslashes taken away, nothing expanded. Bash's own COMP_WORDS keep the quotes and
# are split at COMP_WORDBREAKS (":", "=", "(", ...), which would cut an entry name in two.
# Sets _korvex_cli_words (the last is the word being completed, maybe empty), _korvex_cli_kept:
# the start of that word which readline keeps on the line, as it replaces only the text after an
# unquoted COMP_WORDBREAKS character or after an open quote, and _korvex_cli_quote: that open
# quote, if any.
_korvex_cli_split() {
    local line=${COMP_LINE:0:COMP_POINT} word= inWord= quote= c i
    local breakKept= quoteKept=
    _korvex_cli_words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [ "$quote" = "'" ]; then
            if [ "$c" = "'" ]; then quote=; else word+=$c; fi
        elif [ "$quote" = '"' ]; then
            if [ "$c" = '"' ]; then
                quote=
            elif [ "$c" = '\' ] && [[ ${line:i+1:1} == [\$\`\"\\] ]]; then
                word+=${line:i+1:1}
                ((i++))
            elif [ "$c" = '\' ] && [ "${line:i+1:1}" = $'\n' ]; then
                ((i++))
            else
                word+=$c
            fi
        else
            case $c in
            ' ' | $'\t' | $'\n')
                [ -n "$inWord" ] && _korvex_cli_words+=("$word")
                word= inWord= breakKept=
                ;;
            \' | \")
                quote=$c inWord=1 quoteKept=$word
                ;;
            \\)
                inWord=1
                ((i++))
                [ "${line:i:1}" != $'\n' ] && word+=${line:i:1}
                ;;
            *)
                inWord=1
                word+=$c
                [[ $COMP_WORDBREAKS == *"$c"* ]] && breakKept=$word
                ;;
            esac
        fi
    done
    _korvex_cli_words+=("$word")
    if [ -n "$quote" ]; then _korvex_cli_kept=$quoteKept; else _korvex_cli_kept=$breakKept; fi
    _korvex_cli_quote=$quote
}

# The words given that begin with $cur, each without the start readline keeps on the line: in
# _korvex_cli_rests.
_korvex_cli_matching() {
    local LC_ALL=C word # bytes: names need not be text in the user's locale
    _korvex_cli_rests=()
    for word in "$@"; do
        [ -n "$word" ] && [[ $word == "$cur"* ]] && _korvex_cli_rests+=("${word:${#kept}}")
    done
}

# Offers each of the words given that begins with $cur, as readline is to insert it. With -q
# first, each is quoted for the place it goes: inside the open quote, or with backslashes (and
# $'...' for control bytes) outside one; readline closes an open quote after a single match.
_korvex_cli_offer() {
    local quoted= _korvex_cli_rests
    [ "${1-}" = -q ] && quoted=1 && shift
    _korvex_cli_matching "$@"
    local rests=("${_korvex_cli_rests[@]}")
    [ "${#rests[@]}" -eq 0 ] && return 0
    if [ -n "$quoted" ]; then
        case $quote in
        \') rests=("${rests[@]//"'"/"'\\''"}") ;;
        \")
            rests=("${rests[@]//"\\"/"\\\\"}")
            rests=("${rests[@]//"\$"/"\\\$"}")
            rests=("${rests[@]//"\`"/"\\\`"}")
            rests=("${rests[@]//"\""/"\\\""}")
            rests=("${rests[@]//"!"/"\"\\!\""}") # history expansion reaches into double quotes
            ;;
        *) mapfile -d '' -t rests < <(printf '%q\0' "${rests[@]}") ;;
        esac
    fi
    COMPREPLY+=("${rests[@]}")
}

# Offers the files (folders included, so one can walk into them) whose names match the glob $1,
# or with "-d" the folders alone; $2 stands before each on the command line ("--to=").
_korvex_cli_files() {
    local glob=$1 before=${2-} found=() files=() k
    compopt -o filenames 2>/dev/null
    mapfile -t found < <(compgen -d -- "${cur:${#before}}")
    if [ "$glob" != -d ]; then
        # compgen -f lists folders too, which compgen -d has given already.
        mapfile -t files < <(compgen -f -X "!$glob" -- "${cur:${#before}}")
        for k in "${files[@]}"; do [ -d "$k" ] || found+=("$k"); done
    fi
    for k in "${!found[@]}"; do found[k]=$before${found[k]}; done
    _korvex_cli_offer "${found[@]}"
}

# Whether the second column of an option's help line names a value it takes ("TEXT", "GLOB",
# "TEXT:DIR"), rather than what CLI11 says of the option ("Excludes:", "Needs:").
_korvex_cli_takes_value() {
    [[ $1 =~ ^[A-Z][A-Z:]*$ && $1 != *: ]]
}

# The bytes of $1 in hex, in _korvex_cli_hexed.
_korvex_cli_hex() {
    local LC_ALL=C i byte
    _korvex_cli_hexed=
    for ((i = 0; i < ${#1}; i++)); do
        printf -v byte '%02x' "'${1:i:1}"
        _korvex_cli_hexed+=$byte
    done
}

# Offers the names of the archive's entries. A name that begins with "-" is offered only after
# "--", where it cannot be taken for an option. The names are read from `list --json`, whose
# "nameHex" holds each name's bytes exactly, whatever they are (blanks, tabs, newlines); those
# that begin with $cur are picked by their hex, so that only they are decoded.
_korvex_cli_entries() {
    local archive=$1 afterOptions=$2 hex names=() _korvex_cli_hexed noDash=
    [ "${archive:0:2}" = "~/" ] && archive=$HOME/${archive:2}
    [ -f "$archive" ] || return 0
    _korvex_cli_hex "$cur"
    [ -z "$afterOptions" ] && noDash='/^2d/d; '
    # Each name as \xHH escapes, one a line (read whole: a pipe is read byte by byte).
    hex=$("$program" list --json -- "$archive" 2>/dev/null |
        sed -n "s/^ *\"nameHex\": \"\\(${_korvex_cli_hexed}[0-9a-f]*\\)\",\\{0,1\\}\$/\\1/; T; $noDash"'s/../\\x&/g; p')
    [ -z "$hex" ] && return 0
    local IFS=$'\n'
    # shellcheck disable=SC2086 # split at the newlines; the escapes hold no glob characters
    mapfile -d '' -t names < <(printf '%b\0' $hex)
    IFS=$' \t\n'
    _korvex_cli_offer -q "${names[@]}"
}

# What a command's argument completes to, by the name the help gives it, in
# _korvex_cli_completes: "archive", "entry" (of the archive named before it), "folder" or "file";
# empty for a name this script does not know. The completion test asks it for every argument the
# program's help names.
_korvex_cli_role() {
    case $1 in
    ARCHIVE | OTHER) _korvex_cli_completes="archive" ;;
    NAME | OLD) _korvex_cli_completes="entry" ;;
    FILE | NEW) _korvex_cli_completes="file" ;;
    GAME_DIR | MOD_DIR) _korvex_cli_completes="folder" ;;
    *) _korvex_cli_completes= ;;
    esac
}

_korvex_cli() {
    COMPREPLY=()
    local _korvex_cli_words _korvex_cli_kept _korvex_cli_quote
    _korvex_cli_split
    local words=("${_korvex_cli_words[@]}")
    local kept=$_korvex_cli_kept quote=$_korvex_cli_quote
    local cword=$((${#words[@]} - 1))
    local cur=${words[cword]} prev=
    ((cword > 0)) && prev=${words[cword - 1]}
    local program=${words[0]}
    [ "${program:0:2}" = "~/" ] && program=$HOME/${program:2}
    command -v "$program" >/dev/null 2>&1 || return 0

    # The command: the first word after the program that is not an option.
    local i command= commandAt=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        -*) ;;
        *) command=${words[i]}; commandAt=$i; break ;;
        esac
    done

    local options names
    if [ -z "$command" ]; then
        if [[ $cur == -* ]]; then
            options=$(_korvex_cli_help_section Options "$program")
            read -r -d '' -a names < <(awk '{ gsub(",", " ", $1); print $1 }' <<<"$options")
        else
            read -r -d '' -a names < <(_korvex_cli_help_section Subcommands "$program" | awk '{ print $1 }')
        fi
        _korvex_cli_offer "${names[@]}"
        return 0
    fi

    # This command's options: "-y,--yes  ..." or "--to TEXT:DIR REQUIRED  ...". An option with
    # a value type takes the next word (or the text after "--to="); its type says what it is: a
    # DIR completes to folders, anything else to files.
    options=$(_korvex_cli_help_section Options "$program" "$command")
    local afterOptions=
    for ((i = commandAt + 1; i < cword; i++)); do
        [ "${words[i]}" = "--" ] && afterOptions=1 && break
    done
    if [ -z "$afterOptions" ]; then
        local name kind
        while read -r names kind _; do
            _korvex_cli_takes_value "$kind" || continue
            for name in ${names//,/ }; do
                local before=
                if [ "$name" = "$prev" ]; then
                    before=
                elif [[ $cur == "$name="* ]]; then
                    before=$name=
                else
                    continue
                fi
                case $kind in
                *:DIR*) _korvex_cli_files -d "$before" ;;
                *) _korvex_cli_files '*' "$before" ;;
                esac
                return 0
            done
        done <<<"$options"
    fi

    if [ -z "$afterOptions" ] && [[ $cur == -* ]]; then
        read -r -d '' -a names < <(awk '{ gsub(",", " ", $1); print $1 }' <<<"$options")
        _korvex_cli_offer "${names[@]}"
        return 0
    fi

    # Which positional this word is: count the earlier words that are neither options nor the
    # values of options. After "--" every word is a positional.
    local positionalWords=() takesValue ended=
    for ((i = commandAt + 1; i < cword; i++)); do
        local word=${words[i]}
        if [ -z "$ended" ] && [ "$word" = "--" ]; then
            ended=1
            continue
        fi
        if [ -z "$ended" ] && [[ $word == -* ]]; then
            takesValue=$(awk -v w="$word" '{ n = split($1, a, ","); for (k = 1; k <= n; k++)
                if (a[k] == w && $2 ~ /^[A-Z][A-Z:]*$/ && $2 !~ /:$/) print "yes" }' <<<"$options")
            [ -n "$takesValue" ] && ((i++))
            continue
        fi
        positionalWords+=("$word")
    done
    local positionals=() position rest repeats=
    while read -r position rest; do
        [ -z "$position" ] && continue
        positionals+=("$position")
        [[ $rest == *...* ]] && repeats=$position # "NAME TEXT ... REQUIRED" takes the rest
    done < <(_korvex_cli_help_section Positionals "$program" "$command")
    local count=${#positionalWords[@]} role=
    if [ "$count" -lt "${#positionals[@]}" ]; then
        role=${positionals[count]}
    elif [ "${#positionals[@]}" -gt 0 ] && [ "$repeats" = "${positionals[${#positionals[@]}-1]}" ]; then
        role=$repeats
    fi

    [ -z "$role" ] && return 0
    local _korvex_cli_completes
    _korvex_cli_role "$role"
    case $_korvex_cli_completes in
    archive) _korvex_cli_files '*.[iI][mM][gG]' ;;
    folder) _korvex_cli_files -d ;;
    entry) _korvex_cli_entries "${positionalWords[0]}" "$afterOptions" ;;
    *) _korvex_cli_files '*' ;; # a file, also for an argument this script does not know
    esac
    return 0
}

complete -F _korvex_cli korvex-cli
