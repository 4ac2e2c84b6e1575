#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as built for
# use, once under AddressSanitizer and UBSan, then each fuzz target briefly.
# JOBS sets the parallelism of the builds and the test runs (default: the
# number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS="${JOBS:-$(nproc)}"
# Warnings are errors in every build of the run, the fuzz targets' too.
export DIALROLL_WERROR=ON

# What the tree holds before the run, to compare with what it holds after
# it; the "-" in front keeps a clean checkout's empty status apart from no
# checkout at all.
tree_before=""
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tree_before="-$(git status --porcelain --untracked-files=all)"
fi

scripts/install-deps.sh --test
# The source tree's layers: no circle between files, each folder includes
# only what its layer may use, system calls only in the platform folders,
# each tool's code in its own folder; then the tools' rules on a test tree.
python3 scripts/check_layers.py
python3 scripts/check_layers_test.py
scripts/build.sh
scripts/build.sh --sanitize

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build && ctest --output-on-failure -j"$JOBS")
(cd build-sanitize && ctest --output-on-failure -j"$JOBS")

# Each fuzz target for a few seconds: any finding fails the run.
scripts/fuzz.sh --each "${FUZZ_SECONDS:-5}"

# The run leaves nothing behind in the tree: a file that a test or a tool
# left in the checkout fails it (the build directories are ignored; what
# was there before the run, a developer's own changes, doesn't count).
if [ -n "$tree_before" ]; then
  tree_after=$(git status --porcelain --untracked-files=all)
  if [ "$tree_after" != "${tree_before#-}" ]; then
    echo "the run left files behind in the tree:" >&2
    diff <(echo "${tree_before#-}") <(echo "$tree_after") >&2 || true
    exit 1
  fi
fi
