#!/bin/sh
# Starts handout on a fresh copy of the demo classroom. The copy lives in
# scratch/demo-<date and time>/ (git-ignored); demo/ itself is never changed.
# The help files are copied next to it and found through the APPEND path of
# its workstation.toml.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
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
  "DOS_WORKSTATION=$work/workstation.toml $root/build/bin/handout A B CLASS1 '\\CLASSES\\CLASS1' 'T:CLASS1.STU'"
cd "$work/teacher"
exec env DOS_WORKSTATION="$work/workstation.toml" "$root/build/bin/handout" \
  A B CLASS1 '\CLASSES\CLASS1' 'T:CLASS1.STU'
