#!/bin/sh
# A standalone telnet door on port 2323 with socat: each connection runs a
# door of its own, with the caller's socket as descriptor 3 (telnet:fd:3).
# $PCEXPRESS/pcedoor.da2 is the record every caller of this node gets: a
# remote caller on port 1 with a nonzero speed.
PCEXPRESS=/srv/bbs
export PCEXPRESS
cd "$PCEXPRESS" || exit 1
exec socat TCP-LISTEN:2323,reuseaddr,fork \
  SYSTEM:'DIALROLL_COM1=telnet:fd:3 exec dialroll 2 3<&0'
