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

wine msiexec /i "$msi" /qn && ok "msiexec /i exits 0" || fail "msiexec /i failed"
cmp -s "$dir/zorvenda-restaurant.exe" "$stage/zorvenda-restaurant.exe" &&
    cmp -s "$dir/WebView2Loader.dll" "$stage/WebView2Loader.dll" &&
    ok "executable and loader installed in Program Files\\Zorvenda Restaurant" ||
    fail "installed files missing or different in $dir"
if [ -f "$menu/Zorvenda Restaurant.lnk" ] || [ -f "$common_menu/Zorvenda Restaurant.lnk" ]; then
    ok "Start-menu shortcut created"
else
    fail "no Start-menu shortcut"
fi
[ "$(products)" = "2.9.0" ] && ok "2.9.0 registered" || fail "registered versions: $(products | tr '\n' ' ')"

wine msiexec /i "$tmp/next.msi" /qn && ok "msiexec /i of 2.9.1 exits 0" || fail "installing 2.9.1 failed"
[ "$(products)" = "2.9.1" ] && ok "2.9.1 replaced 2.9.0 (one product registered)" ||
    fail "after the upgrade, registered versions: $(products | tr '\n' ' ')"

wine msiexec /x "$tmp/next.msi" /qn && ok "msiexec /x exits 0" || fail "uninstall failed"
[ ! -e "$dir" ] && [ -z "$(products)" ] && [ ! -f "$menu/Zorvenda Restaurant.lnk" ] &&
    [ ! -f "$common_menu/Zorvenda Restaurant.lnk" ] &&
    ok "uninstall removes the files, the shortcut and the registration" ||
    fail "uninstall left something behind"
exit $failed
