#!/usr/bin/env bash
# `make install` into a DESTDIR: every file where it belongs under the
# prefix, the installed netshell with the build's version, and the example
# settings file read without a fault.
#   check-install.sh BUILD_DIR SOURCE_DIR VERSION NAME
set -euo pipefail
build=$1 source=$2 version=$3 name=$4
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
prefix=/usr/local
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >/dev/null
root=$dest$prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in handout prnsel netshell; do
  [[ -x $root/bin/$program ]] || fail "bin/$program is not installed"
done
for help in "$source"/help/*.hlp "$source"/help/*.HLP; do
  cmp -s "$help" "$root/share/$name/help/$(basename "$help")" ||
    fail "share/$name/help/$(basename "$help") is not the help file"
done
for page in man1/handout.1 man1/prnsel.1 man1/netshell.1 man5/workstation.toml.5; do
  [[ -s $root/share/man/$page ]] || fail "share/man/$page is not installed"
  grep -q "^\.TH .*\"$version\"" "$root/share/man/$page" 2>/dev/null ||
    fail "share/man/$page does not carry version $version"
done
doc=$root/share/doc/$name
for file in README.md workstation.toml.example demo/workstation.toml \
            demo/server/sys/CLASSES/CLASS1.STU demo/teacher/LAB1.TXT; do
  [[ -f $doc/$file ]] || fail "share/doc/$name/$file is not installed"
done
# Every student of the demo has a home directory in the installed copy too.
for user in $(tr -d "\r" <"$doc/demo/server/sys/CLASSES/CLASS1.STU" | awk "{ print \$NF }"); do
  home=$(printf '%-8.8s.%-2.2s' "$user" "${user:8}" | tr ' ' _)
  [[ -d $doc/demo/server/sys/CLASSES/CLASS1/$home ]] || fail "the demo has no home for $user"
done

shown=$("$root/bin/netshell" --version) || fail "netshell --version failed"
[[ $shown == "netshell $version" ]] || fail "netshell --version says '$shown', not $version"
shown=$("$root/bin/netshell" -V) || fail "netshell -V failed"
[[ $shown == "netshell $version" ]] || fail "netshell -V says '$shown'"
DOS_WORKSTATION=$doc/workstation.toml.example "$root/bin/netshell" map >/dev/null ||
  fail "the example settings file is not read without a fault"

[[ $failures -eq 0 ]] && echo "install: every file in its place"
[[ $failures -eq 0 ]]
