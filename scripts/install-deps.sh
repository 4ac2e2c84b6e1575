#!/usr/bin/env bash
# Installs the Debian packages that are missing, with sudo when not run as
# root. What is installed depends on the job:
#   scripts/install-deps.sh            build the door: a compiler and CMake
#   scripts/install-deps.sh --test     build and run every test and fuzz target
#   scripts/install-deps.sh --package  build the Debian package
#   scripts/install-deps.sh --bench    the tests' packages and the benchmarks'
set -euo pipefail

mode="${1:-}"
case "$mode" in
  ""|--test|--package|--bench) ;;
  *) echo "usage: $0 [--test|--package|--bench]" >&2; exit 2 ;;
esac

packages=(cmake g++ make)
# nlohmann-json: dialroll-list's JSON export.
packages+=(nlohmann-json3-dev)
# The Debian package: dpkg-shlibdeps (dpkg-dev) and file find its dependencies.
package_tools=(dpkg-dev file)
if [ "$mode" = --package ]; then
  packages+=("${package_tools[@]}")
fi
if [ "$mode" = --test ] || [ "$mode" = --bench ]; then
  # gtest; ncurses-term: the terminfo entry of the sysop programs' TERM;
  # e2fsprogs: chattr, for the immutable-screen test.
  packages+=(libgtest-dev libgmock-dev ncurses-term e2fsprogs)
  # The Debian package and its checks: fakeroot, lintian; groff and man for
  # the manual pages.
  packages+=("${package_tools[@]}" fakeroot lintian groff-base man-db)
  # telnet and socat: the real programs on the other side of a telnet or
  # TCP line in the end-to-end tests; systemd: systemd-socket-activate;
  # strace: kills a door at each system call of its rebuild (and counts
  # the door's writes in the benchmarks).
  packages+=(telnet socat systemd strace)
  # passwd and util-linux: useradd/userdel and setpriv, for the tests that
  # act as a second user of the test's own (the console's other user).
  packages+=(passwd util-linux)
  # openbsd-inetd: the inetd recipe's test runs its inetd in the foreground
  # on a configuration file of the test's own.
  packages+=(openbsd-inetd)
  # The fuzz targets: clang++ and its libFuzzer runtime (libclang_rt.fuzzer),
  # both of Debian's default clang version.
  packages+=(clang libclang-rt-dev)
  # python3: the check of the source tree's layers.
  packages+=(python3)
  # chromium: the real browser that opens dialroll-list's exported web page.
  packages+=(chromium)
  # A board on several machines (scripts/netfs-rig.sh): a real GlusterFS
  # volume (its server, and the FUSE client's mount.glusterfs), iproute2 for
  # the machines' links, and sshfs with an sshd of the test's own for a file
  # system whose locks each machine keeps to itself.
  packages+=(glusterfs-server glusterfs-client iproute2 sshfs openssh-server openssh-client)
fi
if [ "$mode" = --bench ]; then
  # Google Benchmark, hyperfine, /usr/bin/time.
  packages+=(libbenchmark-dev hyperfine time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
# Another install running at the same time (a second build, unattended
# upgrades) holds dpkg's lock: wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}"
