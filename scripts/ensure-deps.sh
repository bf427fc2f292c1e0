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
#
# The machine's services are left as they were found: a service that
# installing these packages enables at boot (sshd and cupsd, for the tests'
# own servers) is disabled again, and stopped if the install started it;
# a service that was enabled before is not touched.
set -euo pipefail

# Building and running handout, prnsel and netshell.
# nettle-dev: Nettle's SHA-256 for the class record (linked statically);
# nlohmann-json3-dev (header-only) reads the record's lines back.
programs_packages=(make cmake g++ pkg-config libncurses-dev libtomlplusplus-dev libcups2-dev libacl1-dev
                   nettle-dev nlohmann-json3-dev)

# The tests (`make test`): GoogleTest, libvterm for the end-to-end runs on
# a pseudo-terminal, clang and its sanitizer run-time for the fuzz targets,
# a private print server, a private network share (sshd and sshfs on
# loopback), a classroom on a network of the tests' own namespaces (ip,
# nftables for partitions, vde2's switch and wirefilter for delay), the
# manual-page checks, the package check and the sources' format check.
test_packages=(libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev
               clang libclang-rt-14-dev clang-format
               cups-daemon cups-client
               openssh-server sshfs
               iproute2 nftables vde2
               man-db groff-base mandoc
               lintian)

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

# What starts at boot: the links that enable systemd units (in the .wants
# and .requires folders under /etc/systemd/system) and the System V scripts
# started in a runlevel (/etc/rcN.d/S*), one "systemd LINK" or "sysv NAME"
# a line.
boot_services() {
  find /etc/systemd/system -mindepth 2 -maxdepth 2 -type l \
       \( -path '*.wants/*' -o -path '*.requires/*' \) -printf 'systemd %p\n' 2>/dev/null || true
  local link
  for link in /etc/rc[0-6S].d/S[0-9][0-9]*; do
    [[ -L $link || -f $link ]] && printf 'sysv %s\n' "$(basename "$link" | sed 's/^S[0-9][0-9]//')"
  done
  return 0
}

# The systemd units that run now (none where systemd is not the init).
running_units() {
  [[ -d /run/systemd/system ]] || return 0
  systemctl list-units --type=service,socket,path,timer --state=active --plain --no-legend \
    2>/dev/null | awk '{ print $1 }'
}

# Disables at boot, and stops if it runs now and did not before, every
# service the install enabled that was not enabled before it.
restore_services() {
  local before=$1 running_before=$2 kind what unit running_now done_units=" "
  running_now=$(running_units)
  while read -r kind what; do
    [[ -n $what ]] || continue
    if [[ $kind == systemd ]]; then
      unit=$(basename "$what")
      if [[ $done_units != *" $unit "* ]]; then
        echo "Disabling $unit at boot again (the install enabled it)"
        if grep -qx -- "$unit" <<<"$running_now" && ! grep -qx -- "$unit" <<<"$running_before"; then
          systemctl stop "$unit" || true
        fi
        done_units+="$unit "
      fi
      # The link the install made, and no other: what systemctl disable
      # does, and what the package's next upgrade keeps (a unit whose links
      # are gone was disabled, and stays so).
      rm -f -- "$what"
    else
      echo "Disabling $what at boot again (the install enabled it)"
      if [[ ! -d /run/systemd/system ]] && service "$what" status >/dev/null 2>&1; then
        service "$what" stop >/dev/null 2>&1 || true
      fi
      # K links in place of the S links: an upgrade keeps it so.
      update-rc.d "$what" disable >/dev/null 2>&1 || true
    fi
  done < <(comm -13 <(printf '%s\n' "$before" | sort -u) <(boot_services | sort -u))
  if [[ -d /run/systemd/system && $done_units != " " ]]; then
    systemctl daemon-reload || true
  fi
  return 0
}

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  services_before=$(boot_services)
  running_before=$(running_units)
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
  restore_services "$services_before" "$running_before"
else
  echo "These Debian packages are needed and not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
