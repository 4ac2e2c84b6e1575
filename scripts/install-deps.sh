#!/usr/bin/env bash
# Installs the Debian packages the door needs to build, test and benchmark
# (e2fsprogs: chattr, for the immutable-screen test),
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libgmock-dev ncurses-term e2fsprogs)
# The Debian package and its checks: dpkg-shlibdeps (dpkg-dev) and file for
# its dependencies, lintian; groff and man for the manual pages.
packages+=(dpkg-dev file fakeroot lintian groff-base man-db)
# telnet and socat: the real programs on the other side of a telnet or
# TCP line in the end-to-end tests; systemd: systemd-socket-activate;
# strace: kills a door at each system call of its rebuild.
packages+=(telnet socat systemd strace)
# The fuzz targets: clang++ and its libFuzzer runtime (libclang_rt.fuzzer).
packages+=(clang libclang-rt-14-dev)
if [ "${1:-}" = "--bench" ]; then
  # Google Benchmark, hyperfine, /usr/bin/time; strace counts the door's writes.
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
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
