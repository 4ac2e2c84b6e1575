#!/bin/sh
# WWIV's chain for the door, short enough for its chain editor (79
# characters): the chain's command line is
#   /usr/local/bin/dialroll-wwiv.sh %E           (DOOR32 (Socket), stdio)
#   /usr/local/bin/dialroll-wwiv.sh %E unix:%Z   (Listen UNIX Socket)
# %E is the DOOR32.SYS drop file, %Z the Unix socket WWIV listens on for the
# door. Chains are edited inside the BBS (//CHAINEDIT), not in wwivconfig.
# Under the stdio chain the caller's pseudo-terminal is the door's standard
# error too, so standard error goes to a file here, never to the caller
# (to nothing where the file can't be written).
log=/srv/bbs/dialroll-wwiv.log
if (: >>"$log") 2>/dev/null; then exec 2>>"$log"; else exec 2>/dev/null; fi
exec env DIALROLL_DRIVE_C=/srv/bbs/drive-c /usr/bin/dialroll-door32 --home /srv/bbs "$@"
