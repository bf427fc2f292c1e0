#!/usr/bin/env bash
# The Debian package that `./run package` builds (scripts/make-package.sh
# on the build folder): the build's version, the installed files under
# /usr, and as dependencies only run-time libraries, never a compiler, a
# build tool or a development package.
#   check-package.sh SOURCE_DIR BUILD_DIR VERSION NAME
set -euo pipefail
source=$1 build=$2 version=$3 name=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$("$source/scripts/make-package.sh" "$build" "$out")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "the package is not named $name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ -n $depends ]] || fail "the package names no dependency"
# One name per alternative, without the version.
for dependency in $(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g'); do
  case "$dependency" in
    *-dev|*-dbg|g++*|gcc*|clang*|cmake|make|pkg-config|dpkg-dev) fail "$dependency is a build dependency" ;;
    lib*) ;;
    *) fail "$dependency is not a run-time library" ;;
  esac
done
listing=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for file in ./usr/bin/handout ./usr/bin/prnsel ./usr/bin/netshell \
            "./usr/share/$name/help/handout1.hlp" ./usr/share/man/man1/handout.1 \
            ./usr/share/man/man5/workstation.toml.5 "./usr/share/doc/$name/workstation.toml.example"; do
  grep -qx -- "$file" <<<"$listing" || fail "the package has no $file"
done
[[ $failures -eq 0 ]] && echo "package: $(basename "$deb") depends on run-time libraries only"
[[ $failures -eq 0 ]]
