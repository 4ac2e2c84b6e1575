#!/usr/bin/env bash
# Writes a sample BBS home for the door into DIR (default: sample-bbs):
# dialroll-setup makes the home (express.cf0 naming DIR/text/, the two
# lists, the chat's start screen and its end screen under DIR/drive-c), and
# this script adds
#   pcedoor.da1   a local caller (at the sysop's keyboard)
#   pcedoor.da2   a remote caller on the first serial port (COM1), ANSI
#   usered.exe    a stand-in user editor that shows its argument
# An existing home is left as it is, but for files that are missing.
# DIALROLL_SETUP names the dialroll-setup to use (default: build/'s, else
# the one on PATH).
set -euo pipefail

home=$(realpath -m "${1:-sample-bbs}")
mkdir -p "$home/text"

if [ ! -e "$home/usered.exe" ]; then
  cat >"$home/usered.exe" <<'EDITOR'
#!/bin/sh
echo "User editor: record $1. Press Enter to go back to the door."
read -r _
EDITOR
  chmod +x "$home/usered.exe"
fi

setup=${DIALROLL_SETUP:-$(dirname "$0")/../build/dialroll-setup}
[ -x "$setup" ] || setup=$(command -v dialroll-setup) || {
  echo "make-sample-home.sh: no dialroll-setup; build it first (scripts/build.sh)" >&2
  exit 1
}
# Its problems (on standard error) are the sysop's to see; a home without
# its configuration file is no home at all.
"$setup" "$home" "$home/text" >/dev/null || [ -e "$home/express.cf0" ] || exit 1

# put FILE OFFSET BYTES...: writes the bytes (given as numbers) at OFFSET.
put() {
  local file=$1 offset=$2 format=""
  shift 2
  for byte in "$@"; do format+=$(printf '\\%03o' "$byte"); done
  printf "$format" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# put_string FILE OFFSET TEXT: a length byte, then the text.
put_string() {
  put "$1" "$2" "${#3}"
  printf '%s' "$3" | dd of="$1" bs=1 seek=$(($2 + 1)) conv=notrunc status=none
}

# put_number FILE OFFSET SIZE VALUE: little-endian.
put_number() {
  local bytes=() value=$4
  for ((i = 0; i < $3; i++)); do bytes+=($(((value >> (8 * i)) & 255))); done
  put "$1" "$2" "${bytes[@]}"
}

blank_file() { head -c "$2" /dev/zero >"$1"; }

write_caller() {
  local file=$1 baud=$2 ansi=$3
  blank_file "$file" 486
  put_string "$file" 0 "SAMPLE SYSOP"
  put_string "$file" 31 "LOCALHOST, EARTH"
  put_number "$file" 179 2 100     # security level
  put_number "$file" 181 2 511     # conferences 0-8
  put_number "$file" 187 2 12      # uploads
  put_number "$file" 189 2 34      # downloads
  put_number "$file" 211 4 2048    # KB uploaded
  put_number "$file" 215 4 4096    # KB downloaded
  put_number "$file" 344 1 1       # COM1
  put_number "$file" 345 4 "$baud"
  put_number "$file" 355 2 60      # minutes left
  put_number "$file" 357 1 "$ansi"
  put_number "$file" 358 2 1       # user record
}

[ -e "$home/pcedoor.da1" ] || write_caller "$home/pcedoor.da1" 0 1
[ -e "$home/pcedoor.da2" ] || write_caller "$home/pcedoor.da2" 2400 1
echo "$home"
