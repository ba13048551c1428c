#!/usr/bin/env bash
# Installs the Debian package with apt-get into a throwaway root, starts the installed program
# against the end-to-end fixture, purges the package and looks for anything it left behind.
# The throwaway root is this machine's /usr, /etc and /var seen through overlays whose upper
# layers live on a tmpfs in a private mount namespace: dpkg and apt work as on a real terminal,
# and nothing of it reaches the machine (not even its dpkg database or lock).
# Usage: check_deb_install.sh DEB SERVICE_HOST   (as root)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
package=zorvenda-restaurant

fail() { echo "FAIL  $*"; failed=$((failed + 1)); }
ok() { echo "ok    $*"; }

if [ "${1:-}" != --inside ]; then
    [ $# -eq 2 ] || { echo "usage: $0 DEB SERVICE_HOST" >&2; exit 2; }
    [ "$(id -u)" -eq 0 ] || { echo "FAIL  needs root (mount namespace and overlays)"; exit 1; }
    deb=$(realpath "$1")
    layers=$(mktemp -d /tmp/zv-deb-root.XXXXXX)
    unshare --mount --fork -- "$0" --inside "$deb" "$2" "$layers"
    rc=$?
    rmdir "$layers"
    exit $rc
fi

deb=$2 host=$3 layers=$4
failed=0
mount -t tmpfs -o mode=0700 tmpfs "$layers" || { echo "FAIL  tmpfs for the overlays"; exit 1; }
for d in usr etc var; do
    mkdir -p "$layers/$d.upper" "$layers/$d.work"
    mount -t overlay overlay \
        -o "lowerdir=/$d,upperdir=$layers/$d.upper,workdir=$layers/$d.work" "/$d" ||
        { echo "FAIL  overlay on /$d"; exit 1; }
done

# What the package holds, as absolute paths; which of them the system had before.
mapfile -t listed < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' |
    grep -v '^/\?$' | sort)
declare -A existed=()
for p in "${listed[@]}"; do [ -e "$p" ] && existed[$p]=1; done

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Use-Pty=0 "$@"; }
start=$SECONDS
if apt_get install --no-install-recommends "$deb" >"$layers/install.log" 2>&1; then
    ok "apt-get install ./$(basename "$deb") ($((SECONDS - start)) s)"
else
    cat "$layers/install.log"
    fail "apt-get install of $deb"
    exit 1
fi
status=$(dpkg-query -W -f='${Status} ${Version}' "$package" 2>/dev/null)
version=$(dpkg-deb -f "$deb" Version)
if [ "$status" = "install ok installed $version" ]; then
    ok "dpkg: $package $version installed"
else
    fail "dpkg status is '$status'"
fi
if diff <(dpkg -L "$package" | grep -v '^/\.$' | sort) <(printf '%s\n' "${listed[@]}"); then
    ok "dpkg -L lists the package's ${#listed[@]} paths"
else
    fail "dpkg -L differs from the package's contents"
fi

ZV_APP=/usr/bin/$package ZV_SERVICE_HOST=$host "$root/tests/e2e/run" \
    "$here/installed_window.test.mjs" || fail "the installed program's window"

start=$SECONDS
if apt_get purge "$package" >"$layers/purge.log" 2>&1; then
    ok "apt-get purge $package ($((SECONDS - start)) s)"
else
    cat "$layers/purge.log"
    fail "apt-get purge $package"
fi
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
case "$status" in
    "" | "unknown ok not-installed") ok "dpkg no longer knows $package" ;;
    *) fail "after the purge dpkg says '$status'" ;;
esac
left=()
for p in "${listed[@]}"; do
    [ -z "${existed[$p]:-}" ] && [ -e "$p" ] && left+=("$p")
done
# dpkg's own records of the package (info/<package>.*) too, anywhere the layers were written.
while IFS= read -r p; do [ -e "$p" ] && left+=("$p"); done < <(
    cd "$layers" && find usr.upper etc.upper var.upper -name "*$package*" ! -path 'var.upper/log/*' |
        sed 's|^\([a-z]*\)\.upper|/\1|')
mapfile -t left < <(printf '%s\n' "${left[@]}" | sed '/^$/d' | sort -u)
if [ ${#left[@]} -eq 0 ]; then
    ok "the purge left none of the package's files"
else
    printf '      left: %s\n' "${left[@]}"
    fail "the purge left ${#left[@]} of the package's paths"
fi
exit $((failed > 0))
