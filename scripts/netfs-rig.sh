#!/usr/bin/env bash
# Machines made of namespaces around one real GlusterFS volume, for the
# tests and benchmarks of a board whose nodes run on several machines.
#
# One "server" runs glusterd and the volume's brick; each "machine" mounts
# the volume with the FUSE client (mount -t glusterfs) at the same path,
# RIG/mnt. Every one has its own network namespace (a veth on a bridge in
# the server's, addresses 10.77.0.0/24 that exist nowhere else), its own
# PID namespace (process ids collide as on real machines), its own mount,
# UTS (host name) and IPC namespaces. Nothing is changed outside RIG but
# a process tree under a session of its own.
#
# Usage, as root:
#   scripts/netfs-rig.sh up RIG [--machines N] [--ping-timeout S] [--owner PID]
#                               [--mount-options OPTS] [--client-caches]
#       RIG is an empty directory of the caller's (mktemp -d). Starts the
#       server and machines m1..mN (default 2; host names drn-m1...),
#       network.ping-timeout S seconds (default GlusterFS's 42; the
#       server's TCP time-out and keepalive probes to match). With
#       --owner, the rig is torn down once process PID is gone (a test that
#       crashed). The machines mount with -o OPTS (default
#       attribute-timeout=0,entry-timeout=0, as a board must; "" for the
#       FUSE client's own caches), and the volume's client-side caches are
#       off (performance.quick-read, stat-prefetch...) unless
#       --client-caches. Exit 0 when up; 77 when it can't be (not root, no FUSE
#       device, no namespaces, no glusterd), with the reason on stderr;
#       1 on another failure (its logs shown).
#   scripts/netfs-rig.sh run RIG MACHINE COMMAND [ARG...]
#       Runs COMMAND on MACHINE (m1, m2..., or server) in RIG/mnt when
#       it exists there, with the caller's environment; gives its status.
#   scripts/netfs-rig.sh pid RIG MACHINE
#       Prints the outer process id of MACHINE's first process (nsenter -t).
#   scripts/netfs-rig.sh cut RIG MACHINE / mend RIG MACHINE
#       Takes MACHINE's link to the server down / up again.
#   scripts/netfs-rig.sh sshfs RIG
#       Starts an sshd of the rig's own on the server (port 2222 of its
#       address, host and client keys made in RIG, key login for root
#       only) and mounts RIG/sshfs-export with sshfs at RIG/sshfs on every
#       machine: a file system whose locks are each machine's own. Exit 77
#       when sshd or sshfs is missing or does not come up.
#   scripts/netfs-rig.sh down RIG
#       Kills every process of the rig (the mounts go with their mount
#       namespaces) and removes what it made in RIG. Safe to run twice.
#   scripts/netfs-rig.sh session [--machines N] [--ping-timeout S] -- COMMAND...
#       up in a new directory, COMMAND with RIG in the environment, down
#       whatever happens; gives COMMAND's status (77 when the rig can't be).
set -uo pipefail

readonly NET=10.77.0 VOLUME=drnvol
self=$(realpath "$0")

say() { echo "netfs-rig: $*" >&2; }
cant() { say "$*"; exit 77; }

# The outer pid of a machine's first process.
machine_pid() { cat "$1/$2.pid" 2>/dev/null; }

# nsenter into every namespace of machine $2 of rig $1.
enter() {
  local rig=$1 m=$2 pid
  shift 2
  pid=$(machine_pid "$rig" "$m") || { say "no machine $m in $rig"; return 2; }
  nsenter -t "$pid" -m -u -i -n -p "$@"
}

# nsenter into the network namespace of machine $2 only (process ids stay
# this side's).
enter_net() {
  local rig=$1 m=$2 pid
  shift 2
  pid=$(machine_pid "$rig" "$m") || { say "no machine $m in $rig"; return 2; }
  nsenter -t "$pid" -n "$@"
}

# The first process of a machine: the namespaces' life. Run by unshare as
# pid 1 of its PID namespace, with a fresh /run and the logs in RIG.
machine_init() {
  local rig=$1 m=$2
  hostname "drn-$m"
  mount -t tmpfs -o mode=0755 tmpfs /run
  mkdir -p "$rig/log-$m" /var/log/glusterfs
  mount --bind "$rig/log-$m" /var/log/glusterfs
  if [ "$m" = server ]; then
    mkdir -p "$rig/glusterd" /var/lib/glusterd
    mount --bind "$rig/glusterd" /var/lib/glusterd
  fi
  ip link set lo up
  touch "$rig/$m.ready"
  # pid 1 ignores signals it has no handler for: the rig's down kills it
  # with SIGKILL from outside.
  exec sleep infinity
}

start_machine() {
  local rig=$1 m=$2 upid child i
  setsid unshare --net --mount --uts --ipc --pid --fork --mount-proc --propagation private \
    "$self" _init "$rig" "$m" </dev/null >>"$rig/rig.log" 2>&1 &
  upid=$!
  disown
  echo "$upid" >"$rig/$m.unshare"
  for ((i = 0; i < 100; i++)); do
    child=$(cat "/proc/$upid/task/$upid/children" 2>/dev/null | awk '{print $1}')
    if [ -n "$child" ] && [ -e "$rig/$m.ready" ]; then
      echo "$child" >"$rig/$m.pid"
      return 0
    fi
    kill -0 "$upid" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}

show_logs() {
  local rig=$1 f
  for f in "$rig/rig.log" "$rig"/log-*/*.log; do
    [ -s "$f" ] || continue
    echo "--- $f" >&2
    tail -n 20 "$f" >&2
  done
}

up() {
  local rig=$1 machines=2 ping="" owner="" i m
  # As a board's machines mount it: the FUSE client asks the server for
  # every name and every file's size, so that a node under the lock never
  # sees a list or the journal as it was before another machine's node
  # changed it (1 s of each cached by default).
  local options=attribute-timeout=0,entry-timeout=0 caches=off
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      --machines) machines=$2; shift 2 ;;
      --ping-timeout) ping=$2; shift 2 ;;
      --owner) owner=$2; shift 2 ;;
      --mount-options) options=$2; shift 2 ;;
      --client-caches) caches=on; shift ;;
      *) say "unknown option $1"; exit 2 ;;
    esac
  done
  [ "$(id -u)" -eq 0 ] || cant "needs root (network, PID and mount namespaces, a FUSE mount)"
  [ -c /dev/fuse ] || cant "no FUSE device /dev/fuse: the GlusterFS client can't mount"
  for tool in glusterd gluster mount.glusterfs unshare nsenter ip; do
    command -v "$tool" >/dev/null || cant "no $tool (scripts/install-deps.sh --test installs glusterfs-server and glusterfs-client)"
  done
  [ -d "$rig" ] || { say "no directory $rig"; exit 2; }
  rig=$(realpath "$rig")
  mkdir -p "$rig/brick" "$rig/mnt"
  : >"$rig/rig.log"
  echo "server $(seq -f 'm%g' 1 "$machines" | tr '\n' ' ')" >"$rig/machines"
  if [ -n "$owner" ]; then
    # Tears the rig down once its owner is gone, whatever ended it.
    setsid bash -c 'while kill -0 "$1" 2>/dev/null && [ -e "$2/machines" ]; do sleep 1; done
                    [ -e "$2/machines" ] && "$0" down "$2"' \
      "$self" "$owner" "$rig" </dev/null >/dev/null 2>&1 &
    disown
  fi
  start_machine "$rig" server ||
    { show_logs "$rig"; down "$rig"; cant "can't make namespaces (unshare --net --pid --mount --uts)"; }
  enter_net "$rig" server ip link add br0 type bridge &&
    enter_net "$rig" server ip addr add "$NET.1/24" dev br0 &&
    enter_net "$rig" server ip link set br0 up || { down "$rig"; cant "can't make a bridge in a network namespace"; }
  for ((i = 1; i <= machines; i++)); do
    m=m$i
    start_machine "$rig" "$m" || { show_logs "$rig"; down "$rig"; say "machine $m did not start"; exit 1; }
    enter_net "$rig" server ip link add "v$m" type veth peer name eth0 netns "$(machine_pid "$rig" "$m")" &&
      enter_net "$rig" server ip link set "v$m" master br0 up &&
      enter_net "$rig" "$m" ip addr add "$NET.$((10 + i))/24" dev eth0 &&
      enter_net "$rig" "$m" ip link set eth0 up || { down "$rig"; say "can't link $m"; exit 1; }
  done
  if ! enter "$rig" server glusterd --log-file=/var/log/glusterfs/glusterd.log; then
    show_logs "$rig"; down "$rig"; cant "glusterd does not start"
  fi
  for ((i = 0; i < 100; i++)); do
    enter "$rig" server gluster --mode=script pool list >/dev/null 2>&1 && break
    sleep 0.1
  done
  local g=(enter "$rig" server gluster --mode=script) option
  "${g[@]}" volume create "$VOLUME" "$NET.1:$rig/brick" force >>"$rig/rig.log" 2>&1 ||
    { show_logs "$rig"; down "$rig"; cant "glusterd answers no volume create"; }
  if [ -n "$ping" ]; then
    # The client gives up on a silent server after network.ping-timeout;
    # the server gives a silent client's locks away once TCP gives up on it
    # (server.tcp-user-timeout, and keepalive probes while nothing is sent).
      for option in "network.ping-timeout $ping" "server.tcp-user-timeout $ping" \
                  "server.keepalive-time 1" "server.keepalive-interval 1" \
                  "server.keepalive-count $ping"; do
      # shellcheck disable=SC2086
      "${g[@]}" volume set "$VOLUME" $option >>"$rig/rig.log" 2>&1 ||
        { show_logs "$rig"; down "$rig"; say "can't set $option"; exit 1; }
    done
  fi
  if [ "$caches" = off ]; then
    # The client's translators that keep what a file held, or its size,
    # for a while (md-cache: stat-prefetch; quick-read: small files whole)
    # or hold writes back: a node under the lock must see, and leave, the
    # lists as they stand on the server.
    for option in quick-read stat-prefetch read-ahead io-cache write-behind open-behind \
                  readdir-ahead; do
      "${g[@]}" volume set "$VOLUME" "performance.$option" off >>"$rig/rig.log" 2>&1 ||
        { show_logs "$rig"; down "$rig"; say "can't set performance.$option off"; exit 1; }
    done
  fi
  "${g[@]}" volume start "$VOLUME" >>"$rig/rig.log" 2>&1 ||
    { show_logs "$rig"; down "$rig"; cant "the volume does not start (its brick process)"; }
  for ((i = 1; i <= machines; i++)); do
    if ! enter "$rig" "m$i" mount -t glusterfs ${options:+-o "$options"} \
           "$NET.1:/$VOLUME" "$rig/mnt" >>"$rig/rig.log" 2>&1 ||
       ! enter "$rig" "m$i" mountpoint -q "$rig/mnt"; then
      show_logs "$rig"; down "$rig"; cant "the FUSE client does not mount the volume on m$i"
    fi
  done
  return 0
}

run() {
  local rig=$1 m=$2 dir
  shift 2
  dir=$PWD
  [ "$m" = server ] || dir="$rig/mnt"
  # cd after nsenter: its --wd opens the directory before it enters the
  # mount namespace, which would be this side's RIG/mnt, not the volume.
  enter "$rig" "$m" sh -c 'cd "$0" && exec "$@"' "$dir" "$@"
}

link_of() { echo "v$2"; }

sshfs_up() {
  local rig=$1 m i ssh=$1/ssh
  for tool in /usr/sbin/sshd sshfs ssh-keygen ssh; do
    command -v "$tool" >/dev/null || cant "no $tool (scripts/install-deps.sh --test installs openssh-server and sshfs)"
  done
  [ -e "$rig/machines" ] || { say "no rig in $rig"; exit 2; }
  mkdir -p "$ssh" "$rig/sshfs-export" "$rig/sshfs"
  chmod 700 "$ssh"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh/host_key" >/dev/null &&
    ssh-keygen -q -t ed25519 -N '' -f "$ssh/client_key" >/dev/null || cant "ssh-keygen fails"
  cp "$ssh/client_key.pub" "$ssh/authorized_keys"
  cat >"$ssh/sshd_config" <<CONFIG
ListenAddress $NET.1:2222
HostKey $ssh/host_key
PidFile /run/drn-sshd.pid
AuthorizedKeysFile $ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
CONFIG
  enter "$rig" server mkdir -p /run/sshd
  enter "$rig" server /usr/sbin/sshd -f "$ssh/sshd_config" -E "$rig/log-server/sshd.log" ||
    { show_logs "$rig"; cant "sshd does not start"; }
  for m in $(cat "$rig/machines"); do
    [ "$m" = server ] && continue
    for ((i = 0; i < 50; i++)); do
      enter "$rig" "$m" sshfs -o "port=2222,IdentityFile=$ssh/client_key,StrictHostKeyChecking=no" \
        -o "UserKnownHostsFile=/dev/null,LogLevel=ERROR,BatchMode=yes" \
        "root@$NET.1:$rig/sshfs-export" "$rig/sshfs" >>"$rig/rig.log" 2>&1 && break
      sleep 0.1
    done
    enter "$rig" "$m" mountpoint -q "$rig/sshfs" ||
      { show_logs "$rig"; cant "sshfs does not mount on $m"; }
  done
}

down() {
  local rig=$1 m pid
  [ -e "$rig/machines" ] || return 0
  for m in $(cat "$rig/machines"); do
    # SIGKILL to a PID namespace's first process kills every process in it:
    # glusterd, the bricks, the FUSE clients, the doors.
    for pid in $(machine_pid "$rig" "$m") $(cat "$rig/$m.unshare" 2>/dev/null); do
      kill -KILL "$pid" 2>/dev/null
    done
  done
  for m in $(cat "$rig/machines"); do
    pid=$(cat "$rig/$m.unshare" 2>/dev/null) || continue
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    rm -f "$rig/$m.pid" "$rig/$m.unshare" "$rig/$m.ready"
  done
  rm -rf "$rig/brick" "$rig/glusterd" "$rig/ssh" "$rig/sshfs-export" "$rig"/log-* "$rig/rig.log" "$rig/machines"
  rmdir "$rig/mnt" "$rig/sshfs" 2>/dev/null
  return 0
}

session() {
  local args=() code
  while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  session_rig=$(mktemp -d "${TMPDIR:-/tmp}/drn-rig-XXXXXX")
  trap 'down "$session_rig"; rm -rf "$session_rig"' EXIT
  trap 'exit 130' INT TERM
  up "$session_rig" "${args[@]}" --owner $$ || exit $?
  RIG=$session_rig "$@"
  code=$?
  return $code
}

command=${1:-}
shift || true
case "$command" in
  _init) machine_init "$@" ;;
  up) up "$@" ;;
  run) run "$@" ;;
  pid) machine_pid "$1" "$2" ;;
  cut) enter_net "$1" server ip link set "$(link_of "$@")" down ;;
  mend) enter_net "$1" server ip link set "$(link_of "$@")" up ;;
  sshfs) sshfs_up "$@" ;;
  down) down "$@" ;;
  session) session "$@" ;;
  *) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
