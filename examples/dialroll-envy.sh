#!/bin/sh
# The door under Envy, which runs a door program with the node number as its
# one argument and writes DOOR32.SYS in tmp/<node>/ under its working
# directory. Configure this script as the door's program.
export DIALROLL_DRIVE_C=/srv/bbs/drive-c
exec /usr/bin/dialroll-door32 --home /srv/bbs "tmp/$1/door32.sys"
