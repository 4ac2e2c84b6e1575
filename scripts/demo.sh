#!/usr/bin/env bash
# Installs what is missing, builds the door, makes the sample BBS home and
# runs the door in this terminal for a local caller. F1 chat, F5 shell,
# F6 user editor, F10 status lines, Up/Down give or take a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target dialroll
home=$(scripts/make-sample-home.sh sample-bbs)

cd "$home"
export PCEXPRESS="$home"
export DIALROLL_DRIVE_C="$home/drive-c"
export COMSPEC="${COMSPEC:-${SHELL:-/bin/sh}}"
set +e
"$OLDPWD/build/dialroll" 1
code=$?
printf '\n\ndialroll ended with exit code %d. The logoff screens are in %s/text/.\n' "$code" "$home"
