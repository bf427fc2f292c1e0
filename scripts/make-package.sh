#!/usr/bin/env bash
# Builds the Debian package of the programs from a build folder whose
# programs are built: what `make install` installs, under the prefix /usr,
# with the version of the build and, as dependencies, the run-time
# libraries that dpkg-shlibdeps finds the programs linked against.
#
#   make-package.sh BUILD_DIR [OUT_DIR]    OUT_DIR: BUILD_DIR/package
#
# Prints the path of the package it wrote.
set -euo pipefail
build=$(cd "${1:?usage: make-package.sh BUILD_DIR [OUT_DIR]}" && pwd)
out=${2:-$build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)

name=$(sed -n 's/^CLASSROOM_PACKAGE_NAME:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CLASSROOM_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ -z "$name" || -z "$version" ]]; then
  echo "make-package.sh: $build is not a configured build folder" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null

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

installed_kb=$(du -sk "$root/usr" | cut -f1)
mkdir -p "$root/DEBIAN"
# libcups is loaded only when the settings choose the CUPS back end.
cat >"$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: Classroom tools developers <classroom-tools@localhost>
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

deb=$out/${name}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
