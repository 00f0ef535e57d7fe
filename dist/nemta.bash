# bash completion for nemta: the command words.
_nemta() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "login logout version help" -- "$cur"))
  else
    COMPREPLY=()
  fi
}
complete -F _nemta nemta
