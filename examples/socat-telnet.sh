#!/bin/sh
# A telnet door on a port of its own with socat: each connection runs a door
# of its own, the caller's connection handed over as descriptor 3. The
# line's name is set for socat, not inside SYSTEM: socat's address syntax
# takes the colons of telnet:fd:3 for its own. Every caller of the port is
# the caller that $PCEXPRESS/pcedoor.da2 describes: a remote call on port 1.
cd /srv/bbs || exit 1
PCEXPRESS=/srv/bbs DIALROLL_COM1=telnet:fd:3 \
  exec socat TCP-LISTEN:2323,reuseaddr,fork SYSTEM:'exec dialroll 2 3<&0'
