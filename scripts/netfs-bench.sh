#!/usr/bin/env bash
# Entries per second with many doors adding at once, on a GlusterFS volume
# shared by two machines (scripts/netfs-rig.sh) against a local disk, in the
# same run, and whether every entry is there once with the lists in step.
# As root; a minute or two.
#
# Usage: scripts/netfs-bench.sh [--entries N] [--doors D] [--rows R] [--door PATH]
#   --entries N  entries added on each file system (default 200)
#   --doors D    doors at once (default 16), half on each machine on GlusterFS
#   --rows R     rows in each list before the run (default 1000)
#   --door PATH  the door (default build/dialroll)
#   --mount-options OPTS  the GlusterFS mount's options (default the rig's:
#                attribute-timeout=0,entry-timeout=0; "" for the client's caches)
#   --client-caches  the volume's client-side caches on (GlusterFS's defaults)
# Prints one line for each file system and the ratio; exit 77 when the rig
# can't be set up (the reason on stderr), 1 when an entry was lost, doubled
# or the lists are out of step.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

entries=200 doors=16 rows=1000 door="$root/build/dialroll" mount=()
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --entries) entries=$2; shift 2 ;;
    --doors) doors=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --door) door=$(realpath "$2"); shift 2 ;;
    --mount-options) mount+=(--mount-options "$2"); shift 2 ;;
    --client-caches) mount+=(--client-caches); shift ;;
    _inside) shift; break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[ -x "$door" ] || { echo "no door at $door (build it first)" >&2; exit 2; }
setup=$(dirname "$door")/dialroll-setup
rig=$root/scripts/netfs-rig.sh

if [ -z "${RIG:-}" ]; then
  exec "$rig" session --machines 2 "${mount[@]}" -- "$0" "${args[@]}" _inside
fi

# make_home MACHINE HOME: a sample home whose lists hold $rows rows.
make_home() {
  "$rig" run "$RIG" "$1" sh -c "DIALROLL_SETUP='$setup' '$root/scripts/make-sample-home.sh' '$2' >/dev/null 2>&1 &&
    awk -v n=$rows 'BEGIN { for (i = 1; i <= n; i++)
      printf \"| %-27s| %-22s| %-23s|\\r\\n\", sprintf(\"BASE-%07d\", i), i, \"BENCH\" }' >'$2/dlroll.!sc' &&
    awk -v n=$rows 'BEGIN { for (i = 1; i <= n; i++)
      printf \"\\033[1m\\033[34m| \\033[35m%-27s\\033[34m| \\033[32m%-22s\\033[34m| \\033[35m%-23s\\033[34m|\\r\\n\",
             sprintf(\"BASE-%07d\", i), i, \"BENCH\" }' >'$2/dlroll.!ns'"
}

# worker MACHINE HOME W: door after door, adding entries W, W+doors, ...
# below $entries; each door's failure is counted in RIG/failed.
worker() {
  local m=$1 home=$2 w=$3
  "$rig" run "$RIG" "$m" sh -c "
    i=$w
    while [ \$i -lt $entries ]; do
      name=\$(printf 'E%05d' \$i)
      printf '%s\\r1\\rBENCH\\r' \$name >'$RIG/in-$m-$w'
      (cd '$home' && env -i PATH=/usr/bin:/bin PCEXPRESS='$home' DIALROLL_RUN_DIR='$RIG/run-$m-$w' \
        '$door' 1 <'$RIG/in-$m-$w' >/dev/null 2>>'$RIG/errors') || echo \$name >>'$RIG/failed'
      i=\$((i + $doors))
    done"
}

# run NAME HOME MACHINE...: $doors workers at once over the machines; prints
# the entries per second and checks the lists.
run() {
  local label=$1 home=$2 start end w ms
  shift 2
  local machines=("$@")
  : >"$RIG/failed"
  start=$(date +%s%N)
  for ((w = 0; w < doors; w++)); do
    worker "${machines[w % ${#machines[@]}]}" "$home" "$w" &
  done
  wait
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  sleep 1.5  # the FUSE client's caches of names and attributes (1 s)
  local plain ansi names failed lost twice step
  plain=$("$rig" run "$RIG" "${machines[0]}" cat "$home/dlroll.!sc")
  ansi=$("$rig" run "$RIG" "${machines[0]}" cat "$home/dlroll.!ns")
  names=$(printf '%s' "$plain" | grep -ao 'E[0-9]\{5\}' | sort)
  failed=$(wc -l <"$RIG/failed")
  lost=$((entries - $(printf '%s\n' "$names" | grep -c E | tr -d ' ') ))
  twice=$(printf '%s\n' "$names" | uniq -d | grep -c E)
  step=yes
  [ "$(printf '%s' "$ansi" | sed 's/\x1b\[[0-9;]*m//g')" = "$plain" ] || step=no
  awk -v l="$label" -v n="$entries" -v ms="$ms" -v d="$doors" -v f="$failed" -v lo="$lost" \
      -v t="$twice" -v s="$step" 'BEGIN {
    printf "%-36s %4d entries in %6d ms: %6.1f entries/s (%d doors at once; %d failed, %d lost, %d twice, lists in step: %s)\n",
           l, n, ms, n * 1000 / ms, d, f, lo, t, s }' | tee -a "$RIG/report"
  echo "$((entries * 1000000 / ms))" >"$RIG/rate-$label"
  [ "$failed" -eq 0 ] && [ "$lost" -eq 0 ] && [ "$twice" -eq 0 ] && [ "$step" = yes ]
}

local_home=$RIG/local-home
gluster_home=$RIG/mnt/home
make_home m1 "$local_home" && make_home m1 "$gluster_home" || { echo "can't make the homes" >&2; exit 1; }
ok=0
run "local disk, one machine" "$local_home" m1 || ok=1
run "GlusterFS (FUSE), two machines" "$gluster_home" m1 m2 || ok=1
local_rate=$(cat "$RIG/rate-local disk, one machine")
gluster_rate=$(cat "$RIG/rate-GlusterFS (FUSE), two machines")
awk -v g="$gluster_rate" -v l="$local_rate" 'BEGIN { printf "GlusterFS against the local disk: %.2fx\n", g / l }'
[ -s "$RIG/errors" ] && { echo "what the doors said:" >&2; sort "$RIG/errors" | uniq -c | head >&2; }
exit $ok
