# bash completion for vantrelctl: the verbs, then each verb's options and fixed words, as
# `vantrelctl help --complete` lists them (so they always match the installed program).
_vantrelctl() {
    local current="${COMP_WORDS[COMP_CWORD]}" words
    if ((COMP_CWORD == 1)); then
        words="$("${COMP_WORDS[0]}" help --complete 2>/dev/null)"
    else
        words="$("${COMP_WORDS[0]}" help --complete "${COMP_WORDS[1]}" 2>/dev/null)"
    fi
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$current")
}
complete -F _vantrelctl vantrelctl
