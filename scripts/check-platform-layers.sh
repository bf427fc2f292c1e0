#!/usr/bin/env bash
# The platform's one direction of use: the terminal side (where the PC is
# drawn and typed on) knows nothing of DOS or the network shell, and DOS and
# the shell know nothing of the terminal. Fails, naming each offending
# include, when a file breaks that.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/platform" || exit 2
bad=0
check() { # folder, pattern of includes it may not have
  local hits
  hits=$(grep -rnE "#include[[:space:]]+\"platform/($2)/" "$1" 2>/dev/null)
  if [ -n "$hits" ]; then
    printf 'platform/%s may not include from platform/%s:\n%s\n' "$1" "$2" "$hits"
    bad=1
  fi
}
check terminal 'dos|shell'
check dos terminal
check shell terminal
[ "$bad" = 0 ] && echo "platform layers: terminal, dos and shell keep apart"
exit "$bad"
