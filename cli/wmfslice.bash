# bash completion for wmfslice                                 -*- shell-script -*-
#
# The subcommands and options come from the tool's own --help, read when first
# needed and kept for the session, so that they are always those of the tool
# being completed (the one typed, ./build/wmfslice as well as the installed
# one). Value completion follows what --help shows after an option:
#   a {a,b,c} list            those values
#   a number type (UINT, ...) nothing
#   any other value           files, or folders for an option named *dir*
# Positional arguments complete to .wmf files and folders.
#
# shellcheck disable=SC2207 # compgen's words are meant to be split

# Prints the --help text of "$1 $2" (the tool, and a subcommand or nothing).
_wmfslice_help() {
    local key="$1|$2"
    if [[ -z ${_wmfslice_help_cache[$key]+set} ]]; then
        local text
        # shellcheck disable=SC2086 # no subcommand: no word
        text=$(LC_ALL=C "$1" $2 --help 2>/dev/null)
        _wmfslice_help_cache[$key]=$text
    fi
    printf '%s\n' "${_wmfslice_help_cache[$key]}"
}
# Global: bash-completion sources this file inside a function.
declare -gA _wmfslice_help_cache

# The subcommands of the tool "$1", one a line.
_wmfslice_subcommands() {
    _wmfslice_help "$1" "" | awk '
        /^[^ ].*:$/ { section = $0; next }
        section == "Subcommands:" && /^  [^ -]/ { print $1 }'
}

# The options of "$1 $2", one a line: NAME<tab>VALUE<tab>LONG NAME, VALUE empty
# for a flag.
# An option line is "  -o,--output TEXT Excludes: ..."; its value is the word
# after the names when it is a type in capitals (TEXT, UINT:SIZE,
# TEXT:{5000,5006,1508}), not an annotation (Excludes:, Needs:) or the start of
# the description.
_wmfslice_options() {
    _wmfslice_help "$1" "$2" | awk '
        /^  -/ {
            value = ""
            if ($2 ~ /^[A-Z][A-Z0-9_]*(:.*)?$/) value = $2
            n = split($1, names, ",")
            long = names[n]
            for (i = 1; i <= n; i++) if (names[i] ~ /^-/) print names[i] "\t" value "\t" long
        }'
}

_wmfslice_complete_wmf() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$1") $(compgen -f -X '!*.[wW][mM][fF]' -- "$1"))
}

_wmfslice() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    local tool=${COMP_WORDS[0]}
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --type=50: bash splits at "=", so the option stands two words back.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    local subcommand="" i word
    local subcommands
    subcommands=$(_wmfslice_subcommands "$tool")
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word != -* ]] && grep -qxF -- "$word" <<<"$subcommands"; then
            subcommand=$word
            break
        fi
    done

    local options
    options=$(_wmfslice_options "$tool" "$subcommand")

    # The value of an option.
    if [[ $prev == -* ]]; then
        local value long
        value=$(awk -F '\t' -v name="$prev" '$1 == name { print $2; exit }' <<<"$options")
        long=$(awk -F '\t' -v name="$prev" '$1 == name { print $3; exit }' <<<"$options")
        if [[ -n $value ]]; then
            if [[ $value == *:\{*\}* ]]; then
                local choices=${value#*:\{}
                choices=${choices%%\}*}
                COMPREPLY=($(compgen -W "${choices//,/ }" -- "$cur"))
            elif [[ $value =~ ^(U?INT|FLOAT|NUMBER) ]]; then
                COMPREPLY=()
            elif [[ $long == *dir* ]]; then
                compopt -o filenames 2>/dev/null
                local IFS=$'\n'
                COMPREPLY=($(compgen -d -- "$cur"))
            else
                compopt -o filenames 2>/dev/null
                local IFS=$'\n'
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return 0
        fi
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(cut -f1 <<<"$options")" -- "$cur"))
    elif [[ -z $subcommand ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    else
        _wmfslice_complete_wmf "$cur"
    fi
    return 0
}
complete -F _wmfslice wmfslice
