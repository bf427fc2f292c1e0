#!/usr/bin/env bash
# The Debian package that `./run package` builds (scripts/make-package.sh
# on the build folder): the build's version, the installed files under
# /usr, and as dependencies only run-time libraries, never a compiler, a
# build tool or a development package. make-package.sh runs lintian on it
# and fails on an error or a warning; the set-up installs lintian for the
# tests, so here it must be there.
#   check-package.sh SOURCE_DIR BUILD_DIR VERSION NAME
set -euo pipefail
source=$1 build=$2 version=$3 name=$4
if ! command -v lintian >/dev/null; then
  echo "FAIL: lintian is not installed (scripts/ensure-deps.sh test installs it)"
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$("$source/scripts/make-package.sh" "$build" "$out" | tail -n 1)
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
            "./usr/share/$name/help/handout1.hlp" ./usr/share/man/man1/handout.1.gz \
            ./usr/share/man/man5/workstation.toml.5.gz "./usr/share/doc/$name/workstation.toml.example" \
            "./usr/share/doc/$name/copyright" "./usr/share/doc/$name/changelog.gz"; do
  grep -qx -- "$file" <<<"$listing" || fail "the package has no $file"
done
# The examples of the pages name the demo where the package puts it.
zcat_page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/handout.1.gz | gzip -dc)
grep -q "cp .*/usr/share/doc/$name/demo" <<<"$zcat_page" ||
  fail "handout(1) of the package does not copy the demo from /usr/share/doc/$name"
[[ $failures -eq 0 ]] && echo "package: $(basename "$deb") depends on run-time libraries only, lintian clean"
[[ $failures -eq 0 ]]
