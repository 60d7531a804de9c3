#compdef @PROGRAM@
# zsh completion for @PROGRAM@
#
# Load it into the current shell (after compinit) with:
#     source <(@PROGRAM@ completion zsh)
# or save it as _@PROGRAM@ in a folder of $fpath.

_@IDENT@() {
  local program=${words[1]/#\~/$HOME}
  local output directive line name
  local -a lines candidates
  output=$("$program" @REQUEST@ "${(@)words[2,CURRENT-1]}" "${words[CURRENT]}" 2>/dev/null) || return 1

  lines=("${(@f)output}")
  directive=${lines[-1]#:}
  lines=("${(@)lines[1,-2]}")
  [[ $directive == <-> ]] || return 1
  (( directive & 1 )) && return 1

  for line in "${lines[@]}"; do
    [[ -n $line ]] || continue
    name=${line%%$'\t'*}
    name=${name//:/\\:}
    if [[ $line == *$'\t'* ]]; then
      candidates+=("$name:${line#*$'\t'}")
    else
      candidates+=("$name")
    fi
  done
  if (( ${#candidates} )); then
    _describe -t @IDENT@-candidates 'completions' candidates
    return
  fi
  # No candidate: fall back to file names unless told otherwise.
  (( directive & 4 )) && return 1
  _files
}

if [[ ${funcstack[1]} == _@IDENT@ ]]; then
  _@IDENT@ "$@"
else
  compdef _@IDENT@ @PROGRAM@
fi
