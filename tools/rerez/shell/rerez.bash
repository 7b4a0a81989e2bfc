# bash completion of rerez: commands, then the chosen command's options, else file names. The words
# come from the tool itself (rerez __complete WORDS...), so they follow the installed version.
_rerez() {
  local current="${COMP_WORDS[COMP_CWORD]}" offered
  offered="$("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD-1}" 2>/dev/null)" || return
  # options only once a dash is typed; commands whenever no command is chosen yet
  if [[ "$current" != -* ]]; then offered="$(grep -v '^-' <<<"$offered")"; fi
  COMPREPLY=()
  [ -n "$offered" ] && mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$current")
}
complete -o default -o bashdefault -F _rerez rerez
