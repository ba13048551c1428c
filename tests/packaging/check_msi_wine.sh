#!/usr/bin/env bash
# Installs the test MSI under wine, then a 2.9.1 build of the same source over it: the files
# land in Program Files with the Start-menu shortcut, the newer version replaces the older
# one (one product registered), and uninstalling removes everything.
# Usage: check_msi_wine.sh MSI STAGE_DIR PREFIX_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
msi=$1 stage=$2 prefix=$3
root=$(cd "$here/../.." && pwd)
command -v wine >/dev/null || { echo "FAIL  wine is not installed"; exit 1; }

export WINEPREFIX=$prefix WINEDEBUG=-all
unset DISPLAY
tmp=$(mktemp -d)
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck 0.9 does not follow
cleanup() { wineserver -k 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 && wineserver -w
fi
wineserver -p 2>/dev/null

failed=0
ok() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failed=1; }

# The same source with only the version raised, built from the same staged files.
sed 's/Version="2.9.0"/Version="2.9.1"/' "$root/packaging/zorvenda-restaurant.wxs" >"$tmp/next.wxs"
(cd "$stage" && wixl -a x64 -D ExePath=zorvenda-restaurant.exe -D LoaderPath=WebView2Loader.dll \
    -D IconPath=icon.ico -o "$tmp/next.msi" "$tmp/next.wxs") || { echo "FAIL  wixl on 2.9.1"; exit 1; }

products() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk '/^HKEY/ {key = $0} /DisplayName +REG_SZ +Zorvenda Restaurant$/ {print key}' |
        while read -r key; do
            wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ {print $3}'
        done
}

dir="$prefix/drive_c/Program Files/Zorvenda Restaurant"
menu="$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
common_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

if wine msiexec /i "$msi" /qn; then ok "msiexec /i exits 0"; else fail "msiexec /i failed"; fi
if cmp -s "$dir/zorvenda-restaurant.exe" "$stage/zorvenda-restaurant.exe" &&
    cmp -s "$dir/WebView2Loader.dll" "$stage/WebView2Loader.dll"; then
    ok "executable and loader installed in Program Files\\Zorvenda Restaurant"
else
    fail "installed files missing or different in $dir"
fi
if [ -f "$menu/Zorvenda Restaurant.lnk" ] || [ -f "$common_menu/Zorvenda Restaurant.lnk" ]; then
    ok "Start-menu shortcut created"
else
    fail "no Start-menu shortcut"
fi
if [ "$(products)" = "2.9.0" ]; then
    ok "2.9.0 registered"
else
    fail "registered versions: $(products | tr '\n' ' ')"
fi

if wine msiexec /i "$tmp/next.msi" /qn; then
    ok "msiexec /i of 2.9.1 exits 0"
else
    fail "installing 2.9.1 failed"
fi
if [ "$(products)" = "2.9.1" ]; then
    ok "2.9.1 replaced 2.9.0 (one product registered)"
else
    fail "after the upgrade, registered versions: $(products | tr '\n' ' ')"
fi

if wine msiexec /x "$tmp/next.msi" /qn; then ok "msiexec /x exits 0"; else fail "uninstall failed"; fi
if [ ! -e "$dir" ] && [ -z "$(products)" ] && [ ! -f "$menu/Zorvenda Restaurant.lnk" ] &&
    [ ! -f "$common_menu/Zorvenda Restaurant.lnk" ]; then
    ok "uninstall removes the files, the shortcut and the registration"
else
    fail "uninstall left something behind"
fi
exit $failed
