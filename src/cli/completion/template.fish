# fish completion for @PROGRAM@
#
# Load it into the current shell with:
#     @PROGRAM@ completion fish | source

# Asks the program for the candidates of the command line and keeps them in
# $__@IDENT@_candidates. Fails when fish should complete file names instead.
function __@IDENT@_prepare_candidates
    set -g __@IDENT@_candidates
    set -l words (commandline -opc)
    set -l program $words[1]
    set -e words[1]
    set -l output ($program @REQUEST@ $words (commandline -ct) 2>/dev/null)
    or return 0
    set -l directive (string replace -r '^:' '' -- $output[-1])
    set -e output[-1]
    string match -qr '^[0-9]+$' -- $directive
    or return 0
    if test (math "bitand($directive, 1)") -ne 0
        return 0
    end
    set -g __@IDENT@_candidates $output
    if test (count $output) -eq 0; and test (math "bitand($directive, 4)") -eq 0
        return 1
    end
    return 0
end

complete -c @PROGRAM@ -e
complete -c @PROGRAM@ -n __@IDENT@_prepare_candidates -f -a '$__@IDENT@_candidates'
