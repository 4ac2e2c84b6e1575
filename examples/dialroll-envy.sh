#!/bin/sh
exec env DIALROLL_DRIVE_C=/srv/bbs/drive-c /usr/bin/dialroll-door32 --home /srv/bbs "tmp/$1/door32.sys"
