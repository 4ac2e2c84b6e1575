#!/usr/bin/env bash
# Installs what is missing (a compiler and CMake), builds the door, makes
# the sample BBS home and runs the door in this terminal for a local
# caller. F1 chat, F5 shell, F6 user editor, F10 status lines, Up/Down give
# or take a minute. An empty name leaves the door; so does the end of keys
# piped in (exit code 1, as a lost carrier). Ends with the door's exit
# code. JOBS sets the number of parallel compiles (default: the number of
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DDIALROLL_TESTS=OFF >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target dialroll dialroll-setup
home=$(scripts/make-sample-home.sh sample-bbs)

cat <<TEXT

The door asks for a board's name, its number and its group, each ended with
Enter. To leave without adding an entry, press Enter on an empty name.
TEXT
if [ -t 0 ]; then read -r -p "Press Enter to start the door. " _; fi

cd "$home"
export PCEXPRESS="$home"
export DIALROLL_DRIVE_C="$home/drive-c"
set +e
"$OLDPWD/build/dialroll" 1
code=$?
set -e
printf '\n\n'
case $code in
  0) echo "The entry was added. The logoff screens are in $home/text/;"
     echo "on a UTF-8 terminal: iconv -f CP437 $home/text/logoff.ans" ;;
  1) echo "Aborted: the door ended without adding an entry (exit code 1)." ;;
  *) echo "The door stopped with exit code $code (the DOS error number)." ;;
esac
exit "$code"
