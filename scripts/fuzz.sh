#!/usr/bin/env bash
# Installs what is missing, builds the fuzz targets (clang++, libFuzzer,
# AddressSanitizer and UBSan) into build-fuzz/ and runs each of them in
# turn, starting from its seeds in fuzz/corpus/<target>/. Every finding
# is named (the check that failed, or the sanitizer's error) and its input
# is left in build-fuzz/findings/; the run fails when there is one.
#
#   scripts/fuzz.sh [SECONDS]     SECONDS shared among the targets (300)
#   scripts/fuzz.sh --each N      N seconds for each target
#   scripts/fuzz.sh TARGET-INPUT  (a path) replays one finding: the target
#                                 is taken from the file's name
# Each target runs JOBS fuzzing processes at once (default: the number of
# processors) and goes on after a finding, so that one run reports all it
# finds. Findings of earlier runs are replayed first: one that still fails
# is a finding of this run too; one that passes now moves to
# build-fuzz/findings/fixed/.
# New inputs that reach further are kept in build-fuzz/corpus/<target>/, so
# a later run goes on from there; the seeds in the repository stay as they
# are.
set -euo pipefail
cd "$(dirname "$0")/.."

total=300
each=""
replay=""
case "${1:-}" in
  --each) each="${2:?--each needs a number of seconds}" ;;
  "") ;;
  *[!0-9]*) replay="$1" ;;
  *) total="$1" ;;
esac
jobs="${JOBS:-$(nproc)}"

scripts/install-deps.sh --test  # clang++ and its libFuzzer runtime
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DDIALROLL_WERROR=${DIALROLL_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j"$jobs" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

target_of() {
  local name
  name=$(basename "$1")
  echo "${name%%-*}"
}

if [ -n "$replay" ]; then
  exec "build-fuzz/$(target_of "$replay")" "$(realpath "$replay")"
fi

findings="$PWD/build-fuzz/findings"
mkdir -p "$findings/fixed"
found=()  # every finding of this run: "target: what failed (input)"

# Replays one input; gives 0 when its target passes it now. What the
# target said is left in "$1.log".
replay_input() {
  local input="$1"
  "$PWD/build-fuzz/$(target_of "$input")" -runs=1 "$input" >"$input.log" 2>&1
}

# The first line that names what failed, from a target's output.
what_failed() {
  grep -m1 -E "fuzz check failed|ERROR: |runtime error|ALARM|out-of-memory" "$1" ||
    echo "exit without a message; see $1"
}

note_finding() {
  local input="$1"
  found+=("$(target_of "$input"): $(what_failed "$input.log") ($input)")
}

# Findings of earlier runs: still failing, or mended.
for input in "$findings"/*_fuzz-*; do
  [ -f "$input" ] || continue
  case "$input" in *.log) continue ;; esac
  if replay_input "$input"; then
    echo "fuzz: $(basename "$input") passes now; moved to findings/fixed/"
    mv "$input" "$findings/fixed/"
    rm -f "$input.log"
  else
    note_finding "$input"
  fi
done

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
if [ -z "$each" ]; then
  each=$((total / ${#targets[@]}))
  [ "$each" -ge 1 ] || each=1
fi

for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  # Absolute paths: a target may change its working directory.
  seeds="$PWD/fuzz/corpus/$name"
  work="$PWD/build-fuzz/corpus/$name"
  mkdir -p "$work" "$seeds"
  log="build-fuzz/$target.log"
  echo "fuzz: $target for ${each}s, $jobs at once"
  status=0
  # Fork mode goes on after a crash, a time-out or running out of memory,
  # keeping the input of each. It starts its workers by the path it was
  # started by, which must hold when a target changes its directory.
  "$PWD/build-fuzz/$target" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
      -ignore_ooms=1 -max_total_time="$each" -timeout=30 -rss_limit_mb=2048 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      "$work" "$seeds" >"$log" 2>&1 || status=$?
  new=0
  for input in "$findings/$target"-*; do
    [ -f "$input" ] || continue
    case "$input" in *.log) continue ;; esac
    [ -f "$input.log" ] && continue  # noted already
    replay_input "$input" || true
    note_finding "$input"
    new=$((new + 1))
  done
  if [ "$status" -ne 0 ] && [ "$new" -eq 0 ]; then
    # Failed without leaving an input (a seed that crashes at the start,
    # a fault of the fuzzer itself): the log says what.
    found+=("$target: exit $status without an input: $(what_failed "$log") ($log)")
  elif [ "$new" -eq 0 ]; then
    grep -E "stat::number_of_executed_units|cov: " "$log" | tail -2 | sed 's/^/  /' || true
  fi
done

if [ ${#found[@]} -gt 0 ]; then
  echo "fuzz: ${#found[@]} finding(s):" >&2
  printf '  %s\n' "${found[@]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran without a finding"
