#!/usr/bin/env bash
# Runs every benchmark of the door beside its reference, in the same run,
# and prints each figure with its reference and its goal (PASS/FAIL).
# Installs what is missing, builds a Release build with the benchmarks in
# build-bench/. Exits 1 when a goal is not met. A few minutes at most.
#   scripts/bench.sh [--quick]   (--quick: fewer runs, for a try-out)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1
starts=300 echoes=2000 idle_seconds=60 greetings=200 rebuild_runs=10 fleet_seconds=60
if [ $quick = 1 ]; then
  starts=50 echoes=500 idle_seconds=10 greetings=50 rebuild_runs=3 fleet_seconds=10
fi

scripts/install-deps.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDIALROLL_BENCH=ON \
  -DDIALROLL_TESTS=OFF >/dev/null
cmake --build build-bench -j"${JOBS:-$(nproc)}" >/dev/null

bench=build-bench  # the benchmarks lie beside the door
door=$PWD/build-bench/dialroll
# The BBS homes go on disk (not a tmpfs), under one scratch directory.
scratch=$(mktemp -d /var/tmp/dialroll-bench.XXXXXX)
results=$scratch/results
trap 'rm -rf "$scratch"' EXIT

section() { printf '\n== %s\n' "$1"; }
verdict() {  # goal, pass (0/1), detail
  local word=FAIL
  [ "$2" = 1 ] && word=PASS
  echo "GOAL $1: $word  $3" | tee -a "$results"
}
run() { "$@" | tee -a "$results"; }
# True when $1 <= $2 (decimals).
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# A new BBS home with lists of $1 rows; prints its path.
new_home() {
  local h
  h=$(mktemp -d "$scratch/home.XXXXXX")
  "$bench/make_bench_home" "$h" "$1"
  echo "$h"
}

# The memory figures are taken with the address space laid out the same in
# every run (setarch -R: personality ADDR_NO_RANDOMIZE). With the layout
# randomised, the pages mapped around each fault of the program's and the
# libraries' code differ from run to run, and the peak moves by up to some
# 200 KiB whatever the lists hold; laid out the same, it stays within a page.
fixed_layout() { setarch "$(uname -m)" -R "$@"; }

# Peak resident set in KiB of the door for a local caller typing A, B, C:
# the least of three runs, since the kernel's count varies by a page table
# or two from run to run.
door_peak_kb() {
  local least="" kb
  for _ in 1 2 3; do
    printf 'A\rB\rC\r' | PCEXPRESS="$1" fixed_layout /usr/bin/time -f %M -o "$scratch/rss" "$door" 2 >/dev/null
    kb=$(tail -n 1 "$scratch/rss")
    if [ -z "$least" ] || [ "$kb" -lt "$least" ]; then least=$kb; fi
  done
  echo "$least"
}

echo "dialroll benchmarks: $(nproc) cores, $(uname -r), $(date -u +%Y-%m-%dT%H:%MZ)"

section "Start"
run "$bench/start_bench" "$starts"
small_home=$(new_home 0)
door_kb=$(door_peak_kb "$small_home")
hello_kb=$(/usr/bin/time -f %M "$bench/hello_world" 2>&1 >/dev/null | tail -n 1)
echo "  peak RSS: door $door_kb KiB (whole run, local caller), C++ hello world $hello_kb KiB"
verdict start-memory "$( [ "$door_kb" -lt 6144 ] && echo 1 || echo 0)" \
  "door peak RSS $door_kb KiB (goal < 6144 KiB)"

section "Echo"
run "$bench/echo_bench" "$echoes"

section "Idle"
run "$bench/idle_bench" "$idle_seconds"

section "Console"
run "$bench/console_echo_bench" "$echoes"
run "$bench/console_idle_bench" "$idle_seconds"
run "$bench/console_fleet_bench" "$fleet_seconds"

section "Output"
run "$bench/output_bench" "$greetings"
run "$bench/line_output_bench" --benchmark_min_time=0.1

section "Rebuild (1,000,000 rows in each list)"
home=$(new_home 1000000)
sc="$home/dlroll.!sc" ns="$home/dlroll.!ns"
restore="truncate -s $(stat -c %s "$sc") '$sc' && truncate -s $(stat -c %s "$ns") '$ns'"
mkdir "$home/copy"
sync  # the new lists on disk first, so that no writeback of them runs meanwhile
csv=$scratch/rebuild.csv
PCEXPRESS="$home" hyperfine --style basic --warmup 1 --runs "$rebuild_runs" \
  --export-csv "$csv" \
  --prepare "$restore" -n door "printf 'A\rB\rC\r' | '$door' 2 >/dev/null" \
  --prepare true -n cat "cat '$sc' > '$home/copy/sc'; cat '$ns' > '$home/copy/ns'" \
  --prepare true -n "cat+rename" \
  "cat '$sc' > '$home/copy/sc.new' && mv '$home/copy/sc.new' '$home/copy/sc'; cat '$ns' > '$home/copy/ns.new' && mv '$home/copy/ns.new' '$home/copy/ns'"
# The CSV's columns: command, mean, stddev, median, user, system, min, max.
median_ms() { awk -F, -v n="$1" '$1 == n { printf "%.1f", $4 * 1000 }' "$csv"; }
door_ms=$(median_ms door) cat_ms=$(median_ms cat) catmv_ms=$(median_ms cat+rename)
echo "  median: door $door_ms ms, cat $cat_ms ms, cat + rename $catmv_ms ms"
verdict rebuild-time "$(at_most "$door_ms" "$cat_ms" && echo 1 || echo 0)" \
  "door $door_ms ms vs cat of the same bytes $cat_ms ms (goal: no more)"
eval "$restore"
kb_1m=$(door_peak_kb "$home")
rm -rf "$home"
kb_1k=$(door_peak_kb "$(new_home 1000)")
kb_100k=$(door_peak_kb "$(new_home 100000)")
echo "  peak RSS: 1k rows $kb_1k KiB, 100k rows $kb_100k KiB, 1M rows $kb_1m KiB"
# Above the size of the text files' buffers nothing more may grow.
verdict rebuild-memory "$( [ "$kb_1m" -le $((kb_100k + 128)) ] && [ "$kb_1m" -lt 6144 ] && echo 1 || echo 0)" \
  "peak RSS 1M rows $kb_1m KiB vs 100k rows $kb_100k KiB, 1k rows $kb_1k KiB (goal: no growth)"
run "$bench/text_copy_bench" --benchmark_min_time=0.2

section "Remove (dialroll-list, 1,000,000 rows in each list)"
list_tool=$PWD/build-bench/dialroll-list
home=$(new_home 1000000)
sc="$home/dlroll.!sc" ns="$home/dlroll.!ns"
mkdir "$home/saved" "$home/copy"
cp "$sc" "$ns" "$home/saved/"
"$list_tool" --home "$home" rebuild  # both screens stand, as on a board
# The removal writes new lists in the old ones' place: the old ones come
# back as copies, written to the disk before each run.
restore="cp '$home/saved/dlroll.!sc' '$sc' && cp '$home/saved/dlroll.!ns' '$ns' && sync"
sync
csv=$scratch/remove.csv
hyperfine --style basic --warmup 1 --runs "$rebuild_runs" --export-csv "$csv" \
  --prepare "$restore" -n remove "'$list_tool' --home '$home' remove 1 >/dev/null" \
  --prepare "rm -f '$home/copy/sc' '$home/copy/ns' && sync" -n cat \
  "cat '$sc' > '$home/copy/sc'; cat '$ns' > '$home/copy/ns'" \
  --prepare sync -n "cat+rename" \
  "cat '$sc' > '$home/copy/sc.new' && mv '$home/copy/sc.new' '$home/copy/sc'; cat '$ns' > '$home/copy/ns.new' && mv '$home/copy/ns.new' '$home/copy/ns'"
remove_ms=$(median_ms remove) cat_ms=$(median_ms cat) catmv_ms=$(median_ms cat+rename)
echo "  median: remove $remove_ms ms, cat of both lists into new files $cat_ms ms," \
  "cat into new files renamed over the last copies $catmv_ms ms"
verdict remove-time "$(at_most "$remove_ms" "$(awk -v c="$cat_ms" 'BEGIN { print 2 * c }')" && echo 1 || echo 0)" \
  "remove $remove_ms ms vs cat of both lists into new files $cat_ms ms (goal: at most 2x; $(awk -v r="$remove_ms" -v c="$catmv_ms" 'BEGIN { printf "%.2f", r / c }')x the copy that replaces its last copies)"
# Peak resident set of a removal of the first entry: the least of three.
list_peak_kb() {
  local least="" kb
  for _ in 1 2 3; do
    fixed_layout /usr/bin/time -f %M -o "$scratch/rss" "$list_tool" --home "$1" remove 1 >/dev/null
    kb=$(tail -n 1 "$scratch/rss")
    if [ -z "$least" ] || [ "$kb" -lt "$least" ]; then least=$kb; fi
  done
  echo "$least"
}
rm_1m=$(list_peak_kb "$home")
rm -rf "$home"
rm_1k=$(list_peak_kb "$(new_home 1000)")
rm_100k=$(list_peak_kb "$(new_home 100000)")
echo "  peak RSS: 1k rows $rm_1k KiB, 100k rows $rm_100k KiB, 1M rows $rm_1m KiB"
# Once the fixed I/O buffers are full (a list of some 100k rows), nothing
# more may grow.
verdict remove-memory "$( [ "$rm_1m" -le $((rm_100k + 128)) ] && [ "$rm_1m" -lt 6144 ] && echo 1 || echo 0)" \
  "peak RSS 1M rows $rm_1m KiB vs 100k rows $rm_100k KiB, 1k rows $rm_1k KiB (goal: flat)"

section "List publishing (dialroll-list dupes, export json: 1,000,000 rows; verify: 256 boards)"
home=$(new_home 1000000)
sc="$home/dlroll.!sc"
csv=$scratch/publish.csv
# All three read the same list, from the page cache (the warm-up runs
# read it first). -N runs each without a shell, whose start would weigh
# more than cat itself; hyperfine sends their output to /dev/null (GNU cat
# copies with read() and write() there). The bench list has no doubles:
# dupes exits 0, and a failing run stops the benchmark.
hyperfine -N --style basic --warmup 3 --runs "$rebuild_runs" --export-csv "$csv" \
  -n cat "cat '$sc'" \
  -n dupes "'$list_tool' --home '$home' dupes" \
  -n json "'$list_tool' --home '$home' export json"
cat_ms=$(median_ms cat) dupes_ms=$(median_ms dupes) json_ms=$(median_ms json)
echo "  median: cat $cat_ms ms, dupes $dupes_ms ms, export json $json_ms ms"
for name in dupes json; do
  ms=$(median_ms "$name")
  verdict "$name-time" "$(at_most "$ms" "$(awk -v c="$cat_ms" 'BEGIN { print 3 * c }')" && echo 1 || echo 0)" \
    "$name $ms ms vs cat of the plain list $cat_ms ms (goal: at most 3x; $(awk -v m="$ms" -v c="$cat_ms" 'BEGIN { printf "%.0f", m / c }')x)"
done
dupes_kb=$(/usr/bin/time -f %M "$list_tool" --home "$home" dupes 2>&1 >/dev/null | tail -n 1)
json_kb=$(/usr/bin/time -f %M "$list_tool" --home "$home" export json 2>&1 >/dev/null | tail -n 1)
verdict publish-memory "$( [ "$dupes_kb" -le 65536 ] && [ "$json_kb" -le 65536 ] && echo 1 || echo 0)" \
  "peak RSS at 1M rows: dupes $dupes_kb KiB, export json $json_kb KiB (goal: at most 64 MiB)"
rm -rf "$home"
verify_home=$(mktemp -d "$scratch/verify.XXXXXX")
half=$("$bench/verify_bench" "$list_tool" "$verify_home" 128)
few=$("$bench/verify_bench" "$list_tool" "$verify_home" 8)
most=$("$bench/verify_bench" "$list_tool" "$verify_home" 248)
echo "  verify --timeout 1 --jobs 64 of 256 boards: $half; $few; $most"
half_ms=$(echo "$half" | awk '{ print $3 }')
verdict verify-time "$(at_most "$half_ms" 5000 && echo 1 || echo 0)" \
  "256 boards, half never answering: $half_ms ms (goal: within 5000 ms)"
kbs=$(printf '%s\n' "$half" "$few" "$most" | awk '{ print $5 }' | sort -n)
low=$(echo "$kbs" | head -n 1) high=$(echo "$kbs" | tail -n 1)
verdict verify-memory "$( [ $((high - low)) -le 1024 ] && echo 1 || echo 0)" \
  "peak RSS $low to $high KiB with 8 to 248 boards answering (goal: flat, within 1 MiB)"

section "Summary"
grep '^GOAL' "$results"
failed=$(grep -c '^GOAL .*: FAIL' "$results" || true)
total=$(grep -c '^GOAL' "$results")
echo "$((total - failed)) of $total goals met"
[ "$failed" -eq 0 ]
