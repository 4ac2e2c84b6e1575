#!/usr/bin/env bash
# Builds the door (and its tests) into build/, or with --sanitize into
# build-sanitize/ with AddressSanitizer and UBSan. JOBS sets the number of
# parallel compiles (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
# DIALROLL_WERROR=ON (as the test run sets it) makes every warning an error.
flags=(-DDIALROLL_TESTS=ON "-DDIALROLL_WERROR=${DIALROLL_WERROR:-OFF}")
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags+=(-DDIALROLL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}"
