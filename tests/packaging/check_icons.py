#!/usr/bin/python3
"""Checks the committed icon set: the PNG sizes and format, icon.ico and dist/favicon.ico (the
six PNGs byte for byte, in the order 32, 16, 24, 48, 64, 256), icon.icns, and that
icons/make-icons.sh remakes every file exactly as committed.

Usage: check_icons.py SOURCE_ROOT
"""
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import png

ICO_ORDER = [32, 16, 24, 48, 64, 256]
failures = []


def check(ok, what, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok or not detail else f": {detail}"))
    if not ok:
        failures.append(what)
    return ok


def png_format(path):
    r = png.Reader(filename=str(path))
    r.preamble()
    return r.width, r.height, r.bitdepth, r.color_type


def main(root):
    root = Path(root)
    icons = root / "icons"
    pngs = {f"{n}x{n}.png": n for n in (16, 24, 32, 48, 64, 128, 256)}
    pngs["128x128@2x.png"] = 256
    for name, size in pngs.items():
        fmt = png_format(icons / name) if (icons / name).is_file() else None
        check(fmt == (size, size, 8, 6), f"{name} is {size}x{size}, 8-bit RGBA", fmt)

    ico = (icons / "icon.ico").read_bytes()
    check((root / "dist" / "favicon.ico").read_bytes() == ico, "dist/favicon.ico equals icons/icon.ico")
    check(struct.unpack_from("<HHH", ico) == (0, 1, 6), "icon.ico is an icon directory of six")
    for k, size in enumerate(ICO_ORDER):
        w, h, colors, res, planes, bpp, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * k)
        image = (icons / f"{size}x{size}.png").read_bytes()
        check((w, h, colors, res, planes, bpp) == (size % 256, size % 256, 0, 0, 1, 32)
              and ico[offset:offset + length] == image,
              f"icon.ico entry {k + 1} is {size}x{size}.png byte for byte",
              (w, h, colors, res, planes, bpp, length))
    listing = subprocess.run(["icotool", "-l", str(icons / "icon.ico")], check=True,
                             capture_output=True, text=True).stdout.split()
    check([a for a in listing if a.startswith("--width=")] == [f"--width={s}" for s in ICO_ORDER],
          "icotool reads the sizes in order 32, 16, 24, 48, 64, 256", listing)

    icns = subprocess.run(["icns2png", "-l", str(icons / "icon.icns")], capture_output=True,
                          text=True).stdout
    for size in (16, 32, 48, 128, 256):
        check(f"{size}x{size} 32-bit icon" in icns, f"icon.icns holds a {size}x{size} image", icns)

    # The generated files are committed; they must be what the script makes now.
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / "icons"
        shutil.copytree(icons, copy, ignore=shutil.ignore_patterns("*.png", "*.ico", "*.icns"))
        run = subprocess.run([str(copy / "make-icons.sh")], capture_output=True, text=True)
        if check(run.returncode == 0, "icons/make-icons.sh runs", run.stderr):
            made = sorted(p.name for p in copy.iterdir() if p.suffix in (".png", ".ico", ".icns"))
            committed = sorted(p.name for p in icons.iterdir() if p.suffix in (".png", ".ico", ".icns"))
            check(made == committed, "make-icons.sh makes exactly the committed files", made)
            stale = [n for n in made if (copy / n).read_bytes() != (icons / n).read_bytes()]
            if (Path(tmp) / "dist" / "favicon.ico").read_bytes() != (root / "dist" / "favicon.ico").read_bytes():
                stale.append("dist/favicon.ico")
            check(not stale, "committed icon files are up to date with icon.svg", stale)

    print(f"{len(failures)} failed" if failures else "all icon checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
