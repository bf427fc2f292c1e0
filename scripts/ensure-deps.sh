#!/usr/bin/env bash
# Makes sure the Debian packages that a task needs are installed. As root it
# runs `apt-get update` and installs what is missing, without recommended
# packages; otherwise it names the packages and the command that installs
# them, and fails.
#
#   ensure-deps.sh [GROUP...]     GROUP: programs (the default), test, bench,
#                                 package
#
# Every package list lives here, one variable per group; a group's packages
# come on top of those of the programs.
set -euo pipefail

# Building and running handout, prnsel and netshell.
programs_packages=(make cmake g++ pkg-config libncurses-dev libtomlplusplus-dev libcups2-dev libacl1-dev)

# The tests (`make test`): GoogleTest, libvterm for the end-to-end runs on
# a pseudo-terminal, clang and its sanitizer run-time for the fuzz targets,
# a private print server, a private network share (sshd and sshfs on
# loopback), the manual-page check and the package check.
test_packages=(libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev
               clang libclang-rt-14-dev
               cups-daemon cups-client
               openssh-server sshfs
               man-db groff-base)

# What the benchmarks measure against (make bench).
bench_packages=(libvterm-dev dialog rsync)

# Building the Debian package (make package): dpkg-shlibdeps finds the
# run-time libraries the programs need; CPack uses `file` to find them.
package_packages=(dpkg-dev file)

packages=("${programs_packages[@]}")
for group in "$@"; do
  case "$group" in
    programs) ;;
    test) packages+=("${test_packages[@]}" "${package_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    *) echo "ensure-deps.sh: no such group: $group (programs, test, bench, package)" >&2
       exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
# The same package named by two groups is asked for once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The tests start a print server and an sshd of their own; installing the
  # packages does not start the machine's (policy-rc.d answering 101,
  # "action forbidden", as image builders do), unless the machine already
  # has a policy of its own.
  policy=/usr/sbin/policy-rc.d
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "These Debian packages are needed and not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
