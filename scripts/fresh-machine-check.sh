#!/usr/bin/env bash
# Checks that the two commands of the README work on a bare Debian 12: makes
# a minimal root (debootstrap --variant=minbase bookworm) from the Debian
# mirror of this machine's own apt sources, copies the working tree into it
# and, as root inside it:
#   0. runs `./run demo` as a user other than root, which must name the
#      packages and the sudo line and stop;
#   1. starts `./run demo` on the fresh root, under a pseudo-terminal
#      (script), and waits for handout's main menu: the demo's own package
#      list is enough;
#   2. runs `./run test` and keeps its closing line; then checks that it
#      left the root's services as they were: nothing more enabled at boot
#      (systemd links under /etc/systemd/system, /etc/rcN.d/S* scripts)
#      than before step 1, and no sshd or cupsd running;
#   3. builds the Debian package with `./run package`, installs it with
#      apt-get, runs the installed netshell, and removes it again, leaving
#      none of its files;
#   4. starts `./run demo` again and waits for the main menu.
# /proc, /sys, /dev and /dev/pts are bound into the root and unmounted
# whatever happens. The fresh root is kept as a tarball
# (scratch/fresh-root/bookworm-minbase.tar, git-ignored) to start the next
# check from; FRESH_ROOT_REBUILD=1 makes it anew. Needs root; not part of
# ./run test (it takes a while). JOBS (default: the number of cores) is
# handed to the builds inside.
#
#   scripts/fresh-machine-check.sh      prints "fresh machine: ..." last
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-machine-check.sh: needs root (debootstrap, chroot, mounts)" >&2
  exit 2
fi

# The mirror of the machine's own sources that serves bookworm: a one-line
# "deb URI bookworm ..." of sources.list, or a deb822 stanza of
# sources.list.d/*.sources whose Suites has bookworm.
apt_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                       if ($(i + 1) == "bookworm") { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; deb = 0; suite = 0
           for (n = 1; n <= NF; n++) {
             if ($n ~ /^Types:.*(^|[ \t])deb([ \t]|$)/) deb = 1
             if ($n ~ /^URIs:/) { split($n, w, /[ \t]+/); uri = w[2] }
             if ($n ~ /^Suites:/ && $n ~ /[ \t]bookworm([ \t]|$)/) suite = 1 }
           if (deb && suite && uri != "") { print uri; exit } }' "$file"
  done
}
mirror=$(apt_mirror | head -n 1)
if [[ -z "$mirror" ]]; then
  echo "fresh-machine-check.sh: no bookworm mirror in this machine's apt sources" >&2
  exit 1
fi

if ! command -v debootstrap >/dev/null; then
  echo "Installing debootstrap"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

cache=$tree/scratch/fresh-root
tarball=$cache/bookworm-minbase.tar
work=$(mktemp -d /var/tmp/fresh-machine-XXXXXX)
root=$work/root
log=$work/check.log
mounted=()
script_pid=

cleanup() {
  # The processes still running inside the root are ours (started by the
  # checks below); they are ended by their ids before the unmount.
  local link pid
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    [[ "$(readlink "$link" 2>/dev/null)" == "$root"* ]] && kill -KILL "$pid" 2>/dev/null || true
  done
  [[ -n "$script_pid" ]] && kill "$script_pid" 2>/dev/null || true
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Mounts the checks made inside the root themselves (ip netns binds
  # /run/netns there), deepest first: the root is this check's own folder.
  local point
  while read -r point; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
  done < <(awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r)
  if grep -q " $root/" /proc/mounts; then
    echo "fresh-machine-check.sh: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
trap '' PIPE

mkdir -p "$cache"
if [[ ! -f "$tarball" || -n "${FRESH_ROOT_REBUILD:-}" ]]; then
  echo "Making a minimal Debian 12 root from $mirror"
  debootstrap --variant=minbase bookworm "$work/new" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log"; exit 1; }
  tar -C "$work/new" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$work/new"
fi
mkdir "$root"
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The working tree as it stands, without what builds and runs left behind,
# in a folder that every user can read.
mkdir -p "$root/srv/src"
tar -C "$tree" --exclude=./.git --exclude='./build*' --exclude=./scratch -cf - . |
  tar -C "$root/srv/src" -xf -

for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done

inside() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=xterm-256color LANG=C.UTF-8 JOBS="${JOBS:-$(nproc)}" /bin/sh -c "cd /srv/src && $1"
}

# Starts a command under a pseudo-terminal of 80x25 inside the root, waits
# up to `seconds` for `text` on it, then sends Esc (which ends handout's
# main menu) and waits for the end.
demo_reaches() {
  local what=$1 text=$2 seconds=$3 out=$work/demo.typescript fifo=$work/keys
  rm -f "$out" "$fifo"
  mkfifo "$fifo"
  inside "exec script -qfec 'stty rows 25 cols 80; $what' /dev/null" <"$fifo" >"$out" 2>&1 &
  script_pid=$!
  exec 7>"$fifo"  # keeps the pseudo-terminal's input open
  local waited=0 found=1
  while ((waited < seconds)); do
    # The screen's text with the terminal's control sequences taken out.
    if sed 's|\x1b\[[0-9;?]*[ -/]*[@-~]||g' "$out" | grep -aq -- "$text"; then
      found=0
      break
    fi
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 1
    waited=$((waited + 1))
  done
  # Esc ends handout from its main menu; a second one is sent only if the
  # program is still there (a write to the gone program would fail).
  printf '\033' >&7 || true
  local ended=0 second
  for second in $(seq 30); do
    kill -0 "$script_pid" 2>/dev/null || { ended=1; break; }
    ((second == 5)) && { printf '\033' >&7 || true; }
    sleep 1
  done
  exec 7>&-
  ((ended)) || kill "$script_pid" 2>/dev/null || true
  wait "$script_pid" 2>/dev/null || true
  script_pid=
  # What came before the program took the screen (the switch to the
  # alternate screen) holds no build output.
  local before
  before=$(grep -abo $'\x1b\\[?1049h' "$out" | head -n 1 | cut -d: -f1)
  if [[ -n "$before" ]] &&
     head -c "$before" "$out" | grep -aE 'Entering directory|Building CXX|Linking CXX|^\[ *[0-9]+%\]'; then
    echo "   build output came before the screen was taken"
    found=1
  fi
  if ((found != 0)); then
    echo "--- what the terminal showed (tail):"
    tail -c 2000 "$out" | tr -c '[:print:]\n' '.'
    echo
  fi
  return "$found"
}

# What starts at boot inside the root, one link a line.
boot_services() {
  inside "find /etc/systemd/system -mindepth 2 -maxdepth 2 -type l \\( -path '*.wants/*' -o -path '*.requires/*' \\) 2>/dev/null; ls -d /etc/rc[0-6S].d/S* 2>/dev/null; true" |
    sort
}

# The processes of the root that are a server the tests start for
# themselves (sshd, cupsd): none may be left running.
servers_running() {
  local link pid name
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    [[ "$(readlink "$link" 2>/dev/null)" == "$root" ]] || continue
    name=$(cat "/proc/$pid/comm" 2>/dev/null || true)
    [[ $name == sshd || $name == cupsd ]] && echo "$name (process $pid)"
  done
  return 0
}

menu="Press \[F10\] to choose an option."
result=0
services_fresh=$(boot_services)
echo "0. ./run demo as another user than root"
if chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin runuser -u nobody -- \
     /bin/sh -c 'cd /srv/src && ./run demo' >"$work/user.log" 2>&1; then
  echo "   it went on without the packages"
  result=1
elif grep -q 'sudo apt-get install .*make' "$work/user.log"; then
  echo "   $(grep 'sudo apt-get install' "$work/user.log")"
else
  echo "   it did not name the packages:"
  cat "$work/user.log"
  result=1
fi
echo "1. ./run demo on the fresh root"
if demo_reaches "./run demo" "$menu" 900; then
  echo "   handout's main menu came up"
else
  echo "   handout's main menu did not come up"
  result=1
fi

echo "2. ./run test"
if inside "./run test" >"$log" 2>&1; then :; else result=1; fi
closing=$(grep -E '^(tests: )?[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
if [[ -z "$closing" ]]; then
  echo "   no closing line; the end of its output:"
  tail -n 40 "$log"
  closing="./run test gave no closing line"
  result=1
else
  echo "   $closing"
  grep -E '^The following tests FAILED|^[[:space:]]+[0-9]+ - .*\(Failed|Timeout|SEGFAULT\)' "$log" || true
fi
cp "$log" "$cache/last-test.log"
services_after=$(boot_services)
enabled=$(comm -13 <(printf '%s\n' "$services_fresh") <(printf '%s\n' "$services_after") | sed '/^$/d')
running=$(servers_running)
if [[ -n $enabled || -n $running ]]; then
  echo "   the machine's services are not as they were:"
  [[ -n $enabled ]] && printf '     enabled at boot: %s\n' $enabled
  [[ -n $running ]] && printf '     running: %s\n' "$running"
  services="services CHANGED"
  result=1
else
  echo "   no service enabled at boot or left running ($(grep -c 'Disabling' "$log" || true) disabled again)"
  services="services as they were"
fi

echo "3. ./run package, installed with apt-get and removed"
package_check='set -e
  deb=$(./run package | tail -n 1)
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
  test "$(command -v handout)" = /usr/bin/handout
  netshell --version
  man -w handout prnsel netshell workstation.toml >/dev/null
  apt-get purge -y -qq classroom-tools >/dev/null
  if dpkg -s classroom-tools >/dev/null 2>&1; then exit 1; fi
  test ! -e /usr/bin/handout && test ! -e /usr/share/classroom-tools &&
    test ! -e /usr/share/doc/classroom-tools && test ! -e /usr/share/man/man1/handout.1.gz'
if inside "$package_check" >"$work/package.log" 2>&1; then
  echo "   installed ($(grep '^netshell ' "$work/package.log")) and removed without a trace"
  packaged="package installed and removed"
else
  echo "   failed:"
  tail -n 20 "$work/package.log"
  packaged="package FAILED"
  result=1
fi

echo "4. ./run demo after the tests"
if demo_reaches "./run demo" "$menu" 300; then
  echo "   handout's main menu came up"
else
  echo "   handout's main menu did not come up"
  result=1
fi

if ((result == 0)); then
  echo "fresh machine: ./run test: $closing; $services; $packaged; ./run demo: main menu shown"
else
  echo "fresh machine: FAILED (./run test: $closing; $services; $packaged; test output kept in $cache/last-test.log)"
fi
exit "$result"
