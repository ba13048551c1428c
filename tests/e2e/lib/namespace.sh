#!/usr/bin/env bash
# Runs inside `unshare --mount --net --fork`: loopback with the service host, the test CA
# trusted, a virtual X server with openbox; then the command given. Everything started here
# is ended here, by PID.
set -uo pipefail
work=${ZV_E2E_WORK:?}

ip link set lo up
# GLib's resolver asks with AI_ADDRCONFIG; with 127.0.0.1 alone glibc answers "no name".
ip addr add 127.0.0.2/8 dev lo
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/bundle.crt" /etc/ssl/certs/ca-certificates.crt

pids=()
finish() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap finish EXIT

if [ -z "${ZV_KEEP_DISPLAY:-}" ]; then
    # Our own socket folder: X servers of other runs come and go in the shared one, and the
    # sandboxed web process reaches the display through the socket file, not the abstract one.
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x800x24 5>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY
    mkdir -p "$work/wm-home"
    HOME="$work/wm-home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
fi

"$@"
rc=$?
finish
trap - EXIT
exit $rc
