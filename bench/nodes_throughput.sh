#!/usr/bin/env bash
# Entries a second that doors adding at once get through the nodes' lock:
# DOORS workers each run doors one after the other (a local caller adding
# one entry each) until ENTRIES entries are in, on a home of ROWS rows made
# in DIR (the file system to measure). Prints the figure and whether every
# entry is in both lists once.
#   bench/nodes_throughput.sh [--door PATH] [--dir DIR] [--doors 16]
#                             [--entries 200] [--rows 1000] [--home HOME]
# With --home, a home made before (make_bench_home) is used as it stands,
# e.g. one that doors of another machine add to at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."

door=build-bench/dialroll
dir=""
doors=16
entries=200
rows=1000
home=""
tag=${HOSTNAME:-node}
while [ $# -gt 0 ]; do
  case "$1" in
    --door) door=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --doors) doors=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --home) home=$2; shift 2 ;;
    --tag) tag=$2; shift 2 ;;
    *) echo "usage: $0 [--door PATH] [--dir DIR] [--doors N] [--entries N] [--rows N] [--home HOME] [--tag T]" >&2
       exit 2 ;;
  esac
done
door=$(realpath "$door")
made=""
if [ -z "$home" ]; then
  if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/dialroll-nodes-XXXXXX")
    made=$dir
  fi
  home="$dir/home"
  mkdir -p "$home"
  build-bench/make_bench_home "$home" "$rows"
fi
trap '[ -n "$made" ] && rm -rf "$made"' EXIT

now_ms() { date +%s%3N; }
worker() {  # worker W COUNT
  local input
  input=$(mktemp "${TMPDIR:-/tmp}/dialroll-nodes-input-XXXXXX")
  for ((k = 1; k <= $2; k++)); do
    printf '%s-%02d-%04d\r1\rBENCH\r' "$tag" "$1" "$k" >"$input"
    (cd "$home" && env -i PATH=/usr/bin:/bin PCEXPRESS="$home" "$door" 2 \
       <"$input" >/dev/null 2>"$input.err") ||
      echo "door failed: $?: $(tail -n 1 "$input.err")" >&2
  done
  rm -f "$input" "$input.err"
}

start=$(now_ms)
pids=()
for ((w = 1; w <= doors; w++)); do
  count=$((entries / doors + (w <= entries % doors ? 1 : 0)))
  worker "$w" "$count" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
took=$(($(now_ms) - start))
plain=$(grep -ac -- "| $tag-" "$home/dlroll.!sc" || true)
ansi=$(grep -ac -- "m$tag-" "$home/dlroll.!ns" || true)
awk -v n="$entries" -v ms="$took" -v p="$plain" -v a="$ansi" -v d="$doors" -v t="$tag" 'BEGIN {
  printf "%s: %d entries from %d doors at once in %d ms: %.1f entries/s; in the plain list %d, in the ANSI list %d\n",
         t, n, d, ms, n * 1000 / ms, p, a }'
