#!/bin/sh
# Starts a program on a fresh copy of the demo classroom: handout (the
# default) or, with the argument "prnsel", the printer program with the
# demo's print-station file. The copy lives in scratch/demo-<date and
# time>/ (git-ignored); demo/ itself is never changed. The help files are
# copied next to it and found through the APPEND path of its
# workstation.toml.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
program=${1:-handout}
case "$program" in
  handout) set -- A B CLASS1 '\CLASSES\CLASS1' 'T:CLASS1.STU'
           shown="A B CLASS1 '\\CLASSES\\CLASS1' 'T:CLASS1.STU'" ;;
  prnsel)  set -- 'H:\PUBLIC\STATIONS.TXT'
           shown="'H:\\PUBLIC\\STATIONS.TXT'" ;;
  *) echo "run-demo.sh: no such program: $program (handout or prnsel)" >&2; exit 2 ;;
esac
stamp=$(date +%Y%m%d-%H%M%S)
work="$root/scratch/demo-$stamp"
mkdir -p "$root/scratch"
if [ -e "$work" ]; then
  work=$(mktemp -d "$root/scratch/demo-$stamp-XXXX")
else
  mkdir "$work"
fi
cp -R "$root/demo/." "$work/"
mkdir -p "$work/help"
cp "$root"/help/*.hlp "$root"/help/*.HLP "$work/help/"

printf '%s\n' "Demo classroom: $work" \
  "Command (in $work/teacher):" \
  "DOS_WORKSTATION=$work/workstation.toml $root/build/bin/$program $shown"
cd "$work/teacher"
exec env DOS_WORKSTATION="$work/workstation.toml" "$root/build/bin/$program" "$@"
