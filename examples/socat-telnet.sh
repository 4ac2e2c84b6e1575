#!/bin/sh
# A telnet door on a port of its own with socat: each connection runs a door
# of its own, the caller's connection as its standard input and output.
# dialroll-door32 writes $PCEXPRESS/pcedoor.da2 from the drop file
# /srv/bbs/door32.sys (a copy of door32-standalone.sys: a telnet call on
# handle 0, node 2) and runs the door on that line, telnet:fd:0.
cd /srv/bbs || exit 1
PCEXPRESS=/srv/bbs \
  exec socat TCP-LISTEN:2323,reuseaddr,fork SYSTEM:'exec dialroll-door32 /srv/bbs/door32.sys'
