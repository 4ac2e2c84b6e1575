#!/usr/bin/env bash
# Builds the fuzz targets (clang++, libFuzzer, AddressSanitizer and UBSan)
# into build-fuzz/ and runs each of them in turn, starting from its seeds in
# fuzz/corpus/<target>/. Fails when a target reports a finding; the input
# that caused it is left in build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS]     SECONDS shared among the targets (300)
#   scripts/fuzz.sh --each N      N seconds for each target
#   scripts/fuzz.sh TARGET-INPUT  (a path) replays one finding: the target
#                                 is taken from the file's name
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

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-4}" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ -n "$replay" ]; then
  name=$(basename "$replay")
  target="${name%%-*}"
  exec "build-fuzz/$target" "$(realpath "$replay")"
fi

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
if [ -z "$each" ]; then
  each=$((total / ${#targets[@]}))
  [ "$each" -ge 1 ] || each=1
fi

mkdir -p build-fuzz/findings
failed=()
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  # Absolute paths: a target may change its working directory.
  seeds="$PWD/fuzz/corpus/$name"
  work="$PWD/build-fuzz/corpus/$name"
  mkdir -p "$work" "$seeds"
  log="build-fuzz/$target.log"
  echo "fuzz: $target for ${each}s"
  if ! "build-fuzz/$target" -max_total_time="$each" -timeout=30 \
        -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$PWD/build-fuzz/findings/$target-" \
        "$work" "$seeds" >"$log" 2>&1; then
    echo "fuzz: $target found a fault; see $log" >&2
    grep -E "fuzz check failed|ERROR: |runtime error|SUMMARY" "$log" | head -5 >&2 || true
    failed+=("$target")
  else
    grep -E "stat::number_of_executed_units|cov: " "$log" | tail -2 | sed 's/^/  /'
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran without a finding"
