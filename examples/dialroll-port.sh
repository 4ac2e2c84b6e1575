#!/bin/sh
# One caller of a telnet port of the door's own, and the board's goodbye:
# runs dialroll-door32 for him on the lowest free node of NODES, then sends
# him the logoff screen the door has just rebuilt, as a BBS shows it to a
# caller who leaves. socat, inetd and a systemd socket unit each run it
# once per connection (docs/hosts.md has the three recipes):
#
#   dialroll-port.sh NODES DROPFILE TEXTDIR
#
# e.g. dialroll-port.sh 1-8 /srv/bbs/door32.sys /srv/bbs/text, with
# PCEXPRESS and DIALROLL_COM1 (auto:telnet:fd:0) set by the recipe.
#
# The caller's connection is standard input (all three give it there; under
# systemd standard output is the journal), so the screen is sent there.
# Which screen: the drop file's line 10, the caller's emulation, by the rule
# dialroll-door32 uses for the ANSI flag of his record: 1 or more, or the
# word ANSI, AVATAR or RIP (any case), gets logoff.ans; 0 or ASCII gets
# logoff.asc. (The record itself can't tell: with --nodes this script does
# not know the node the caller was given.) The screens are CP437: on a line
# marked utf8: they go out in UTF-8; on an auto: line the script asks an
# ANSI caller's terminal as the door does (CR, "é", ESC [6n; a report of
# column 2 means UTF-8), waiting a second at most. On a telnet line each
# FFh byte goes out doubled. The door's exit code is the script's.
nodes=${1:?usage: dialroll-port.sh NODES DROPFILE TEXTDIR}
drop=${2:?usage: dialroll-port.sh NODES DROPFILE TEXTDIR}
text=${3:?usage: dialroll-port.sh NODES DROPFILE TEXTDIR}
line=${DIALROLL_COM1:-}

# The script's own complaints never go to the caller: when standard error
# is his connection (inetd gives it there), they go to the system log.
say() {
  if [ /dev/stderr -ef /dev/stdin ]; then
    logger -t dialroll -- "dialroll-port: $*"
  else
    printf 'dialroll-port: %s\n' "$*" >&2
  fi
}

case $drop in /*) ;; *) drop=$PWD/$drop ;; esac
case $text in /*) ;; *) text=$PWD/$text ;; esac
# The door reads chatstar.asc from its current directory: the home.
cd "${PCEXPRESS:-/nonexistent}" || { say "PCEXPRESS names no home: ${PCEXPRESS:-}"; exit 1; }

dialroll-door32 --nodes "$nodes" "$drop"
code=$?

emulation=$(sed -n '10{s/\r$//;s/^[[:space:]]*//;s/[[:space:]]*$//;p;q;}' "$drop" 2>/dev/null)
case $emulation in
  [Aa][Nn][Ss][Ii] | [Aa][Vv][Aa][Tt][Aa][Rr] | [Rr][Ii][Pp]) screen=logoff.ans ;;
  *[!0-9+-]* | '') screen=logoff.asc ;;
  *) if [ "$emulation" -ge 1 ] 2>/dev/null; then screen=logoff.ans; else screen=logoff.asc; fi ;;
esac
[ -r "$text/$screen" ] || { say "no $text/$screen to show the caller"; exit "$code"; }

# Asks the caller's terminal whether it shows UTF-8: reads its report a
# byte at a time (ESC [ row ; column R, at most 12 bytes), a second at most
# for each byte.
shows_utf8() {
  printf '\r\303\251\033[6n' >&0 || return 1
  report=
  count=0
  while [ "$count" -lt 12 ]; do
    byte=$(timeout 1 dd bs=1 count=1 status=none <&0) || break
    [ -n "$byte" ] || break
    report=$report$byte
    [ "$byte" = R ] && break
    count=$((count + 1))
  done
  printf '\r\033[K' >&0
  case $report in *\;2R) return 0 ;; esac
  return 1
}

utf8=no
case $line in
  *utf8:*) utf8=yes ;;
  *auto:*) [ "$screen" = logoff.ans ] && shows_utf8 && utf8=yes ;;
esac
if [ "$utf8" = yes ]; then
  iconv -f CP437 -t UTF-8 "$text/$screen" >&0
else
  case $line in
    *telnet*) LC_ALL=C sed "s/$(printf '\377')/&&/g" "$text/$screen" >&0 ;;
    *) cat "$text/$screen" >&0 ;;
  esac
fi 2>/dev/null
exit "$code"
