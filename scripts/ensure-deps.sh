#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed.
# As root it installs what is missing; otherwise it names the packages.
# `ensure-deps.sh bench` does the same for the programs the benchmarks
# measure against (make bench); the build and the tests do without them.
set -euo pipefail

packages=(cmake make g++ pkg-config libncurses-dev libvterm-dev
          libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev
          cups-daemon cups-client libcups2-dev
          openssh-server sshfs)
if [[ "${1:-}" == bench ]]; then
  packages=(dialog rsync)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "These Debian packages are needed and not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
