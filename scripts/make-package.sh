#!/usr/bin/env bash
# Builds the Debian package of the programs from a build folder whose
# programs are built: what `make install` installs, under the prefix /usr,
# with the version of the build and, as dependencies, the run-time
# libraries that dpkg-shlibdeps finds the programs linked against. As
# Debian's own packages are: the manual pages compressed, the licence as
# the machine-readable copyright file, a changelog, the md5sums of every
# file. Where lintian is installed the package is checked with it and an
# error or a warning fails the build (its informational tags are shown).
#
#   make-package.sh BUILD_DIR [OUT_DIR]    OUT_DIR: BUILD_DIR/package
#
# CLASSROOM_MAINTAINER (name <address>) names another maintainer, for a
# school that builds its own package. Prints the path of the package it
# wrote, last.
set -euo pipefail
build=$(cd "${1:?usage: make-package.sh BUILD_DIR [OUT_DIR]}" && pwd)
out=${2:-$build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)

source=$(cd "$(dirname "$0")/.." && pwd)
maintainer=${CLASSROOM_MAINTAINER:-Classroom Tools authors <classroom-tools@example.org>}
name=$(sed -n 's/^CLASSROOM_PACKAGE_NAME:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CLASSROOM_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
released=$(sed -n 's/^CLASSROOM_RELEASE_DATE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ -z "$name" || -z "$version" || -z "$released" ]]; then
  echo "make-package.sh: $build is not a configured build folder" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
# The sections a stripped program still carries that nothing reads (the
# compiler's notes), taken out as Debian's dh_strip does.
strip --remove-section=.comment --remove-section=.note "$root"/usr/bin/*
# The demo's empty folders are part of it (a student's home with nothing in
# it yet, the folder the shell's state goes into): lintian is told so.
mkdir -p "$root/usr/share/lintian/overrides"
{
  printf '# The demo classroom has an empty home on purpose, and its state folder\n'
  printf '# is empty until a program first writes the shell state.\n'
  for folder in server/sys/CLASSES/CLASS1/VARGASN_.__ state; do
    printf '%s: package-contains-empty-directory [usr/share/doc/%s/demo/%s/]\n' "$name" "$name" "$folder"
  done
} >"$root/usr/share/lintian/overrides/$name"

# dpkg-shlibdeps reads the package's name from a control file of a source
# package: a minimal one in the work folder.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"$root/usr/bin/handout" -e"$root/usr/bin/prnsel" \
            -e"$root/usr/bin/netshell" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
if [[ -z "$depends" ]]; then
  echo "make-package.sh: dpkg-shlibdeps found no run-time libraries" >&2
  exit 1
fi

# What Debian's packaging tools do to every package: manual pages
# compressed without a time stamp in them (gzip -n), so that two builds
# give the same bytes.
find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
doc=$root/usr/share/doc/$name
mkdir -p "$doc"
# The licence as the copyright file in Debian's machine-readable format
# (the MIT licence is the one it calls Expat).
{
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
  printf 'Upstream-Name: %s\n\n' "$name"
  printf 'Files: *\n'
  sed -n 's/^Copyright (c) /Copyright: /p' "$source/LICENSE"
  printf 'License: Expat\n'
  # The licence's text after its copyright line, each line indented, an
  # empty line written as " .".
  sed '1,/^Copyright/d' "$source/LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
# The changelog: one entry for this version, dated on its release day.
changelog_date=$(LC_ALL=C date -u -d "$released 12:00" '+%a, %d %b %Y %H:%M:%S +0000')
{
  printf '%s (%s) unstable; urgency=medium\n\n' "$name" "$version"
  printf '  * Release %s: handout, prnsel and netshell.\n\n' "$version"
  printf ' -- %s  %s\n' "$maintainer" "$changelog_date"
} | gzip -9n >"$doc/changelog.gz"

installed_kb=$(du -sk "$root/usr" | cut -f1)
mkdir -p "$root/DEBIAN"
# libcups is loaded only when the settings choose the CUPS back end.
cat >"$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_kb
Depends: $depends
Recommends: libcups2
Section: utils
Priority: optional
Description: hand files out to a class and choose the classroom printer
 handout hands files out to the students of a class and collects them back;
 prnsel switches the workstation's printer output between the local printer
 and the network's printers; netshell sets the workstation's network shell
 up from the command line. Full-screen, keyboard-driven programs for an
 80x25 terminal.
CONTROL

(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"

deb=$out/${name}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
if command -v lintian >/dev/null; then
  # Errors and warnings fail; the informational tags are shown.
  report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 |
             grep -v '^running with root privileges') || true
  [[ -n "$report" ]] && printf '%s\n' "$report" >&2
  if grep -qE '^[EW]: ' <<<"$report"; then
    echo "make-package.sh: lintian finds errors or warnings in $deb" >&2
    exit 1
  fi
fi
echo "$deb"
