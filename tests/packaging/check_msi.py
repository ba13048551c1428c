#!/usr/bin/python3
"""Reads an MSI back with msitools and checks what it installs: the executable and the WebView2
loader per machine in Program Files, a Start-menu shortcut with the icon, name, version,
manufacturer and the fixed upgrade code.

Usage: check_msi.py MSI EXE LOADER ICON_ICO
"""
import subprocess
import sys
import tempfile
from pathlib import Path

UPGRADE_CODE = "{3886757E-AA6A-4F62-B55E-CFD175588AEB}"
failures = []


def check(ok, what, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok or not detail else f": {detail}"))
    if not ok:
        failures.append(what)
    return ok


def table(msi, name):
    """Rows of one table as dicts; msiinfo export prints names, types, key line, then rows.
    It also writes a table's binary streams into a folder of the table's name, so it runs in
    a scratch folder."""
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(["msiinfo", "export", str(Path(msi).resolve()), name], check=True,
                             capture_output=True, text=True, cwd=scratch).stdout.splitlines()
    columns = out[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in out[3:] if line]


def main(msi, exe, loader, icon):
    print(f"reading {msi}")
    props = {r["Property"]: r["Value"] for r in table(msi, "Property")}
    check(props.get("ProductName") == "Zorvenda Restaurant", "product name", props.get("ProductName"))
    check(props.get("ProductVersion") == "2.9.0", "version 2.9.0", props.get("ProductVersion"))
    check(props.get("Manufacturer") == "Zorvenda", "manufacturer", props.get("Manufacturer"))
    check(props.get("UpgradeCode") == UPGRADE_CODE, "fixed upgrade code", props.get("UpgradeCode"))
    check(props.get("ALLUSERS") == "1", "per-machine install (ALLUSERS=1)", props.get("ALLUSERS"))
    check(props.get("ARPPRODUCTICON") == "ZorvendaIcon.ico", "Programs and Features icon",
          props.get("ARPPRODUCTICON"))

    suminfo = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True,
                             text=True).stdout
    check("Template: x64;1033" in suminfo, "64-bit package, language 1033", suminfo)

    # Later versions replace earlier ones: an upgrade row for versions below this one that
    # removes them, and one that detects a newer install.
    upgrades = {(r["VersionMin"], r["VersionMax"], r["ActionProperty"])
                for r in table(msi, "Upgrade") if r["UpgradeCode"] == UPGRADE_CODE}
    check(("", "2.9.0", "WIX_UPGRADE_DETECTED") in upgrades
          and ("2.9.0", "", "WIX_DOWNGRADE_DETECTED") in upgrades, "major upgrade rows", upgrades)
    actions = {r["Action"] for r in table(msi, "InstallExecuteSequence")}
    check({"FindRelatedProducts", "RemoveExistingProducts"} <= actions,
          "install sequence finds and removes earlier versions")

    dirs = {r["Directory"]: r for r in table(msi, "Directory")}
    install_dir = dirs.get("INSTALLDIR", {})
    check(install_dir.get("Directory_Parent") == "ProgramFiles64Folder"
          and install_dir.get("DefaultDir") == "Zorvenda Restaurant",
          "INSTALLDIR is Program Files\\Zorvenda Restaurant", install_dir)

    components = {r["Component"]: r for r in table(msi, "Component")}
    files = {r["FileName"]: r for r in table(msi, "File")}
    for name in ("zorvenda-restaurant.exe", "WebView2Loader.dll"):
        f = files.get(name)
        comp = components.get(f["Component_"]) if f else None
        # Attribute 256: a 64-bit component.
        check(comp is not None and comp["Directory_"] == "INSTALLDIR"
              and int(comp["Attributes"]) & 256 != 0, f"{name} goes to INSTALLDIR, 64-bit", f)

    shortcuts = table(msi, "Shortcut")
    check(len(shortcuts) == 1 and shortcuts[0]["Directory_"] == "ProgramMenuFolder"
          and shortcuts[0]["Name"] == "Zorvenda Restaurant"
          and shortcuts[0]["Target"] == "[INSTALLDIR]zorvenda-restaurant.exe"
          and shortcuts[0]["WkDir"] == "INSTALLDIR"
          and shortcuts[0]["Icon_"] == "ZorvendaIcon.ico", "Start-menu shortcut with the icon",
          shortcuts)

    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["msiextract", "-C", tmp, msi], check=True, capture_output=True)
        base = Path(tmp) / "Zorvenda Restaurant"
        got = sorted(p.relative_to(tmp).as_posix() for p in Path(tmp).rglob("*") if p.is_file())
        check(got == ["Zorvenda Restaurant/WebView2Loader.dll",
                      "Zorvenda Restaurant/zorvenda-restaurant.exe"],
              "msiextract finds exactly the executable and the loader", got)
        check((base / "zorvenda-restaurant.exe").is_file()
              and (base / "zorvenda-restaurant.exe").read_bytes() == Path(exe).read_bytes(),
              "packaged executable is the built one, byte for byte")
        check((base / "WebView2Loader.dll").is_file()
              and (base / "WebView2Loader.dll").read_bytes() == Path(loader).read_bytes(),
              "packaged loader is the given one, byte for byte")

    # The shortcut's icon lives in the Icon table, its bytes in a stream of the same name.
    icons = [r["Name"] for r in table(msi, "Icon")]
    check(icons == ["ZorvendaIcon.ico"], "one icon, ZorvendaIcon.ico", icons)
    stream = subprocess.run(["msiinfo", "extract", msi, "Icon.ZorvendaIcon.ico"],
                            capture_output=True).stdout
    check(stream == Path(icon).read_bytes(), "the stored icon is icons/icon.ico")

    print(f"{len(failures)} failed" if failures else "all MSI checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
