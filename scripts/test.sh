#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as built for
# use, once under AddressSanitizer and UBSan, then each fuzz target briefly.
# JOBS sets the parallelism of the builds and the test runs (default: the
# number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS="${JOBS:-$(nproc)}"

scripts/install-deps.sh --test
scripts/build.sh
scripts/build.sh --sanitize

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build && ctest --output-on-failure -j"$JOBS")
(cd build-sanitize && ctest --output-on-failure -j"$JOBS")

# Each fuzz target for a few seconds: any finding fails the run.
scripts/fuzz.sh --each "${FUZZ_SECONDS:-5}"
