#!/usr/bin/env bash
# Runs a command beside a real NFS server: nfs-ganesha (NFS version 3 over TCP, ports 2049 and
# 20048) exporting a folder as /x to 127.0.0.1, with rpcbind, inside a throw-away network,
# mount and process namespace. Everything the server writes stays under WORK; when the
# command ends the namespace ends, and with it everything left running in it.
#
#   ganesha-ns.sh WORK EXPORT running|stopped OUT ERR COMMAND [ARG...]
#
# "stopped" starts the server and stops it again before the command runs. The command's
# standard output and error go to the files OUT and ERR; the script's exit status is the
# command's. Status 125 means the server could not be set up (the reason on standard error,
# the server's log in WORK/ganesha.log). Needs root.
set -euo pipefail
# rpcbind and ip are in the sbin folders, which a PATH may leave out.
export PATH=$PATH:/usr/sbin:/sbin

if [ "${GALDO_IN_NFS_NAMESPACE:-}" != 1 ]; then
    export GALDO_IN_NFS_NAMESPACE=1
    exec unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private \
        -- "$0" "$@"
fi

work=$1 export_dir=$2 mode=$3 out=$4 err=$5
shift 5

fail() {
    echo "ganesha-ns: $*" >&2
    exit 125
}

ip link set lo up
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/rpcbind
chown _rpc:root /run/rpcbind

rpcbind -f >"$work/rpcbind.log" 2>&1 &
for _ in $(seq 200); do
    [ -S /run/rpcbind.sock ] && break
    sleep 0.05
done
[ -S /run/rpcbind.sock ] || fail "rpcbind did not start"

mkdir -p "$work/recov"
# Inside the namespace the script is always process 1: name the server after its folder.
dbus_prefix=galdo$(printf %s "$work" | md5sum | cut -c1-12)
cat >"$work/ganesha.conf" <<EOF
NFS_CORE_PARAM {
    NFS_Port = 2049;
    MNT_Port = 20048;
    Protocols = 3;
    Enable_UDP = false;
    Enable_NLM = false;
    Enable_RQUOTA = false;
    Plugins_Dir = /usr/lib/x86_64-linux-gnu/ganesha;
    Dbus_Name_Prefix = $dbus_prefix;
    heartbeat_freq = 0;
    mount_path_pseudo = true;
}
NFSv4 { Graceless = true; RecoveryRoot = $work/recov; }
NFS_KRB5 { Active_krb5 = false; }
LOG { Default_Log_Level = EVENT; }
EXPORT {
    Export_Id = 1;
    Path = $export_dir;
    Pseudo = /x;
    Protocols = 3;
    Transports = TCP;
    SecType = sys;
    Squash = No_Root_Squash;
    Access_Type = None;
    CLIENT { Clients = 127.0.0.1; Access_Type = RW; Protocols = 3; }
    FSAL { Name = VFS; }
}
EOF

log=$work/ganesha.log
ganesha.nfsd -F -f "$work/ganesha.conf" -L "$log" -p "$work/ganesha.pid" -N NIV_EVENT \
    >"$work/ganesha.out" 2>&1 &
server=$!
for _ in $(seq 400); do
    grep -q "NFS SERVER INITIALIZED" "$log" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || fail "ganesha exited while starting (see $log)"
    sleep 0.05
done
grep -q "NFS SERVER INITIALIZED" "$log" || fail "ganesha did not start in time (see $log)"

stop_server() {
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
}

if [ "$mode" = stopped ]; then
    stop_server
fi

status=0
"$@" >"$out" 2>"$err" </dev/null || status=$?

if [ "$mode" = running ]; then
    stop_server
fi
exit "$status"
