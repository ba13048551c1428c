#!/usr/bin/env bash
# Starts the installed Linux executable under a private Xvfb and checks that its window is
# the one the desktop entry describes: WM_CLASS matches StartupWMClass, and the window shows
# the default window icon (32x32, the build's decoded pixels).
# Usage: check_linux_window.sh EXE DESKTOP_ENTRY DEFAULT_ICON_RGBA
set -uo pipefail
exe=$1 entry=$2 rgba=$3
for tool in Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "FAIL  $tool is not installed"; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid='' app_pid=''
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck 0.9 does not follow
cleanup() {
    # Only what this script started: the application's own process group, then Xvfb.
    [ -n "$app_pid" ] && kill -- "-$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "FAIL  Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
DISPLAY=:$(tr -d '\n' <"$tmp/display")
export DISPLAY

# A throwaway home and no session bus: an ordinary instance that touches nothing of the user's.
mkdir -p "$tmp/home" "$tmp/run" && chmod 700 "$tmp/run"
setsid env -u DBUS_SESSION_BUS_ADDRESS HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" \
    XDG_DATA_HOME="$tmp/home/data" XDG_CACHE_HOME="$tmp/home/cache" XDG_CONFIG_HOME="$tmp/home/config" \
    "$exe" >"$tmp/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Zorvenda Restaurant$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "FAIL  no window titled \"Zorvenda Restaurant\" appeared"
    cat "$tmp/app.log"
    exit 1
fi

failed=0
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
startup=$(sed -n 's/^StartupWMClass=//p' "$entry")
instance=$(echo "$wm_class" | cut -d'"' -f2)
class=$(echo "$wm_class" | cut -d'"' -f4)
if [ -n "$startup" ] && { [ "$startup" = "$instance" ] || [ "$startup" = "$class" ]; }; then
    echo "ok    window WM_CLASS $wm_class matches StartupWMClass=$startup"
else
    echo "FAIL  window WM_CLASS $wm_class does not match StartupWMClass=$startup"
    failed=1
fi

xprop -id "$window" -notype 32c _NET_WM_ICON >"$tmp/icon.txt"
if /usr/bin/python3 - "$tmp/icon.txt" "$rgba" <<'PY'; then
import sys
text = open(sys.argv[1]).read().split("=", 1)[-1]
values = [int(v) for v in text.replace("\n", " ").split(",") if v.strip()]
rgba = open(sys.argv[2], "rb").read()
# _NET_WM_ICON: width, height, then one ARGB cardinal per pixel, rows from the top.
want = [32, 32] + [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                   for i in range(0, len(rgba), 4)]
sys.exit(0 if values == want else 1)
PY
    echo "ok    window icon is the 32x32 default window icon, pixel for pixel"
else
    echo "FAIL  window icon is not the default window icon: $(head -c 200 "$tmp/icon.txt")"
    failed=1
fi
exit $failed
