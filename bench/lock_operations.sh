#!/usr/bin/env bash
# The file system operations a door makes while it holds the nodes' lock
# (dlroll.lck), counted with strace: every system call from the lock
# taken (F_OFD_SETLK that succeeds) to the lock's descriptor closed, by
# name. On a network file system each of them that reaches a file is a
# round trip to the server made while every other node waits, so these
# counts bound the nodes' throughput there.
#   bench/lock_operations.sh [--door PATH] [--rows N] [--dir DIR] [--runs K]
# The home is made in DIR (default: a new directory under $TMPDIR), on the
# file system to measure; K doors are traced one after the other and the
# last one's counts printed (the first may create the lock file).
set -euo pipefail
cd "$(dirname "$0")/.."

door=build-bench/dialroll
rows=100
dir=""
runs=2
while [ $# -gt 0 ]; do
  case "$1" in
    --door) door=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--door PATH] [--rows N] [--dir DIR] [--runs K]" >&2; exit 2 ;;
  esac
done
door=$(realpath "$door")
made=""
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/dialroll-lockops-XXXXXX")
  made=$dir
fi
trap '[ -n "$made" ] && rm -rf "$made"' EXIT

home="$dir/home"
mkdir -p "$home/text"
# The configuration's first record names the text directory (bench_home).
build-bench/make_bench_home "$home" "$rows" >/dev/null 2>&1 || {
  echo "build the benchmarks first (scripts/bench.sh builds build-bench)" >&2
  exit 1
}
trace="$dir/trace"
for ((i = 1; i <= runs; i++)); do
  printf 'LOCKOPS %d\r1\rBENCH\r' "$i" >"$dir/input"
  (cd "$home" && env -i PATH=/usr/bin:/bin PCEXPRESS="$home" \
     strace -qq -f -y -T -o "$trace" "$door" 2 <"$dir/input" >/dev/null 2>&1) || true
done
# From the lock taken to its descriptor closed.
awk '
  { sub(/^[0-9]+ +/, "") }  # the process id strace -f puts first
  !held && /F_OFD_SETLK/ && /dlroll\.lck>/ && / = 0( <[0-9.]+>)?$/ {
    held = 1
    fd = $0
    sub(/^[^(]*\(/, "", fd)
    sub(/<.*/, "", fd)
    next
  }
  held && $0 ~ ("^close\\(" fd "<[^>]*dlroll\\.lck>") { held = 0; done = 1; exit }
  held {
    name = $0
    sub(/\(.*/, "", name)
    if (name ~ /^(---|\+\+\+)/ || name == "") next
    count[name]++
    total++
    spent = $0
    if (sub(/.*<[0-9]+\.[0-9]+>$/, "&", spent)) {
      sub(/.*</, "", spent); sub(/>$/, "", spent)
      took[name] += spent; alltook += spent
    }
    if (name !~ /^(rt_sig|getpid|gettid|kill|clock_|nanosleep|futex|brk|mmap|munmap|madvise|getrandom|uname)/)
      files++
  }
  END {
    if (!done) { print "no lock taken and let go in the trace" > "/dev/stderr"; exit 1 }
    printf "system calls while the lock is held: %d (file system operations: %d), %.2f ms in them\n", total, files, alltook * 1000
    for (n in count) printf "  %-12s %4d  %8.3f ms\n", n, count[n], took[n] * 1000 | "sort -k2 -nr"
  }' "$trace"
