#!/bin/sh
# A telnet door on a port of its own with socat: each connection runs a door
# of its own, the caller's connection as its standard input and output.
# dialroll-door32 takes the lowest node of 1-8 that no other caller's door
# holds, writes $PCEXPRESS/pcedoor.da<NODE> from the drop file
# /srv/bbs/door32.sys (a copy of door32-standalone.sys) and runs the door on
# the line DIALROLL_COM1 names: telnet on the connection, and the caller's
# character set asked of his terminal (auto:). The variables are set for
# socat, not inside SYSTEM:, whose address syntax takes their colons.
# Watch and serve each node with `dialroll-console NODE`.
cd /srv/bbs || exit 1
PCEXPRESS=/srv/bbs DIALROLL_COM1=auto:telnet:fd:0 DIALROLL_DRIVE_C=/srv/bbs/drive-c \
  exec socat TCP-LISTEN:2323,reuseaddr,fork \
  SYSTEM:'exec dialroll-door32 --nodes 1-8 /srv/bbs/door32.sys'
