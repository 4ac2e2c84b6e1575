#!/bin/sh
# A telnet door on a port of its own with socat, run as the BBS user bbs:
# started by root, the listener itself runs as bbs (runuser -u bbs --, which
# works for a system user, where `su bbs` does not), so every door it starts
# runs as bbs and the home's files stay bbs's. Each connection runs
# dialroll-port.sh (this folder; copy it to /usr/local/bin), which takes the
# lowest of nodes 1-8 that no other caller's door holds, writes
# pcedoor.da<NODE> from the drop file /srv/bbs/door32.sys (a copy of
# door32-standalone.sys), runs the door on the line DIALROLL_COM1 names
# (telnet on the connection, the caller's character set asked of his
# terminal) and then sends the caller the logoff screen.
# DIALROLL_IDLE_MINUTES=5 ends a call in which nobody typed for 5 minutes,
# so silent connections can't hold the nodes. COMSPEC=/bin/sh is F5's
# shell: bbs's own login shell is /usr/sbin/nologin. XDG_RUNTIME_DIR is
# root's, so it is dropped: the nodes' consoles go to /tmp/dialroll-<uid>,
# where root's dialroll-console finds them. The variables are set for
# socat, not inside SYSTEM:, whose address syntax takes their colons.
# Watch and serve each node with `dialroll-console NODE`.
as_bbs=
[ "$(id -u)" = 0 ] && as_bbs='runuser -u bbs --'
cd /srv/bbs || exit 1
exec $as_bbs env -u XDG_RUNTIME_DIR PCEXPRESS=/srv/bbs DIALROLL_COM1=auto:telnet:fd:0 \
  DIALROLL_DRIVE_C=/srv/bbs/drive-c DIALROLL_IDLE_MINUTES=5 COMSPEC=/bin/sh \
  socat TCP-LISTEN:2323,reuseaddr,fork \
  SYSTEM:'exec dialroll-port.sh 1-8 /srv/bbs/door32.sys /srv/bbs/text'
