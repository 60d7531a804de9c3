# bash completion for @PROGRAM@
#
# Load it into the current shell with:
#     source <(@PROGRAM@ completion bash)

__@IDENT@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    COMPREPLY=()

    local program=${words[0]}
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    local output
    output=$("$program" @REQUEST@ "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return 0

    local -a lines
    mapfile -t lines <<<"$output"
    local last=$(( ${#lines[@]} - 1 ))
    local directive=${lines[last]#:}
    unset "lines[last]"
    [[ $directive =~ ^[0-9]+$ ]] || return 0
    (( directive & 1 )) && return 0

    if (( ${#lines[@]} == 0 )); then
        # No candidate: fall back to file names unless told otherwise.
        (( directive & 4 )) || compopt -o default 2>/dev/null
        return 0
    fi
    if (( ${#lines[@]} == 1 )); then
        COMPREPLY=("${lines[0]%%$'\t'*}")
        return 0
    fi
    # Several candidates: show each description beside its name.
    local line name width=0
    for line in "${lines[@]}"; do
        name=${line%%$'\t'*}
        (( ${#name} > width )) && width=${#name}
    done
    for line in "${lines[@]}"; do
        name=${line%%$'\t'*}
        if [[ $line == *$'\t'* ]]; then
            printf -v line '%-*s  (%s)' "$width" "$name" "${line#*$'\t'}"
            COMPREPLY+=("$line")
        else
            COMPREPLY+=("$name")
        fi
    done
}

complete -F __@IDENT@_complete @PROGRAM@
