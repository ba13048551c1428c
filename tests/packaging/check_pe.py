#!/usr/bin/python3
"""Reads the built Windows executable and compares its resources, version block, manifest,
installer-type marker and default window icon with what the product ships.

Usage: check_pe.py EXE FAVICON_ICO ICON_ICO DEFAULT_ICON_RGBA
Run with Debian's /usr/bin/python3 (python3-pefile, python3-png) and icoutils on PATH.
"""
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile
import png

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
EN_US = 1033
SIZES = [32, 16, 24, 48, 64, 256]  # icon ids 1..6

failures = []


def check(ok, what, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok or not detail else f": {detail}"))
    if not ok:
        failures.append(what)
    return ok


def ico_images(path):
    """(directory entries, image bytes) of an .ico file, read from its own directory."""
    data = Path(path).read_bytes()
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if (reserved, kind) != (0, 1):
        raise ValueError(f"{path} is not an icon file")
    entries, images = [], []
    for k in range(count):
        w, h, colors, res, planes, bpp, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * k)
        entries.append((w, h, colors, res, planes, bpp, size))
        images.append(data[offset:offset + size])
    return entries, images


def resource_tree(pe):
    """Every leaf as (type, name, language); names that are strings stay strings."""
    leaves = []
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        tid = t.id if t.id is not None else str(t.name)
        for n in t.directory.entries:
            nid = n.id if n.id is not None else str(n.name)
            for lang in n.directory.entries:
                leaves.append((tid, nid, lang.id, lang.data.struct))
    return leaves


def rgba_of(png_bytes):
    w, h, rows, info = png.Reader(bytes=png_bytes).asRGBA8()
    return w, h, b"".join(bytes(r) for r in rows), info


def main(exe, favicon, icon_ico, rgba_path):
    pe = pefile.PE(exe)
    print(f"reading {exe}")

    # The binary itself: 64-bit, GUI subsystem (no console).
    check(pe.FILE_HEADER.Machine == 0x8664 and pe.OPTIONAL_HEADER.Magic == 0x20B,
          "64-bit PE32+ for x86-64",
          f"machine {pe.FILE_HEADER.Machine:#x}, magic {pe.OPTIONAL_HEADER.Magic:#x}")
    check(pe.OPTIONAL_HEADER.Subsystem == 2, "Windows GUI subsystem",
          f"subsystem {pe.OPTIONAL_HEADER.Subsystem}")

    # The resource tree holds these leaves and nothing else.
    leaves = resource_tree(pe)
    found = sorted((t, n, lang) for t, n, lang, _ in leaves)
    wanted = sorted([(RT_ICON, i, EN_US) for i in range(1, 7)] +
                    [(RT_GROUP_ICON, 32512, EN_US), (RT_VERSION, 1, EN_US), (RT_MANIFEST, 1, EN_US)])
    check(found == wanted, "resources are icons 1-6, icon group 32512, version 1, manifest 1, all 1033",
          f"found {found}")
    data = {(t, n): pe.get_data(s.OffsetToData, s.Size) for t, n, _, s in leaves}

    # wrestool, a second reader, lists the same set.
    listing = subprocess.run(["wrestool", "-l", exe], check=True, capture_output=True, text=True).stdout
    check(sorted(line.split(" [")[0] for line in listing.splitlines()) == sorted(
        [f"--type=3 --name={i} --language=1033" for i in range(1, 7)] +
        ["--type=14 --name=32512 --language=1033", "--type=16 --name=1 --language=1033",
         "--type=24 --name=1 --language=1033"]), "wrestool -l lists the same resources", listing)

    # Icon images: byte for byte the images of favicon.ico and of icon.ico, 8-bit RGBA PNGs.
    fav_entries, fav_images = ico_images(favicon)
    ico_entries, ico_images_ = ico_images(icon_ico)
    check(len(fav_images) == 6 and fav_images == ico_images_ and fav_entries == ico_entries,
          "favicon.ico and icon.ico hold the same six images")
    icons = [data.get((RT_ICON, i), b"") for i in range(1, 7)]
    check(icons == fav_images, "icons 1-6 equal the images of favicon.ico in order")
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "icon1.png"
        subprocess.run(["wrestool", "-x", "--raw", "-t3", "-n1", "-o", str(out), exe], check=True)
        check(out.read_bytes() == fav_images[0], "wrestool -x of icon 1 equals favicon image 1")
    for i, (img, size) in enumerate(zip(icons, SIZES), start=1):
        try:
            r = png.Reader(bytes=img)
            r.preamble()
            ok = (r.width, r.height, r.bitdepth, r.color_type) == (size, size, 8, 6)
            detail = f"{r.width}x{r.height}, depth {r.bitdepth}, colour type {r.color_type}"
        except png.Error as e:
            ok, detail = False, str(e)
        check(ok, f"icon {i} is a {size}x{size} 8-bit RGBA PNG", detail)

    # The group directory: one entry per icon, in id order.
    grp = data.get((RT_GROUP_ICON, 32512), b"")
    check(len(grp) == 6 + 14 * 6 and struct.unpack_from("<HHH", grp) == (0, 1, 6),
          "icon group 32512 is a directory of six entries", f"{len(grp)} bytes")
    if len(grp) == 6 + 14 * 6:
        got = [struct.unpack_from("<BBBBHHIH", grp, 6 + 14 * k) for k in range(6)]
        want = [(s % 256, s % 256, 0, 0, 1, 32, len(icons[k]), k + 1) for k, s in enumerate(SIZES)]
        check(got == want, "group entries: size (0 for 256), 0 colours, planes 1, 32 bpp, bytes, id",
              f"{got}")
        check([e[:6] for e in fav_entries] == [w[:6] for w in want],
              "favicon.ico directory has the same sizes and formats")

    # Version block.
    ff = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    v2900 = (2 << 16 | 9, 0)
    check(ff is not None and (ff.Signature, ff.FileVersionMS, ff.FileVersionLS, ff.ProductVersionMS,
                              ff.ProductVersionLS, ff.FileFlagsMask, ff.FileFlags, ff.FileOS,
                              ff.FileType, ff.FileSubtype, ff.FileDateMS, ff.FileDateLS)
          == (0xFEEF04BD, *v2900, *v2900, 0x3F, 0, 0x00040004, 1, 0, 0, 0),
          "fixed version info: 2.9.0.0 / 2.9.0.0, mask 0x3F, flags 0, OS 0x40004, app, dates 0",
          ff and ff.dump_dict())
    tables, translations = [], []
    for fi in (pe.FileInfo[0] if hasattr(pe, "FileInfo") else []):
        if fi.Key == b"StringFileInfo":
            tables += [(st.LangID, dict(st.entries)) for st in fi.StringTable]
        elif fi.Key == b"VarFileInfo":
            translations += [var.entry for var in fi.Var]
    check(tables == [(b"000004b0", {b"CompanyName": b"Zorvenda",
                                    b"FileDescription": b"Zorvenda Restaurant",
                                    b"FileVersion": b"2.9.0",
                                    b"ProductName": b"Zorvenda Restaurant",
                                    b"ProductVersion": b"2.9.0"})],
          "one string table 000004b0 with exactly the five strings", f"{tables}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], "Translation 0x0000 0x04B0",
          f"{translations}")

    # Manifest: the common-controls 6 dependency and nothing else.
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    try:
        root = ET.fromstring(data.get((RT_MANIFEST, 1), b""))
        elements = list(root.iter())
        ident = root.find(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
        ok = (root.tag == f"{ns}assembly" and root.attrib == {"manifestVersion": "1.0"}
              and [e.tag for e in elements] == [f"{ns}assembly", f"{ns}dependency",
                                                 f"{ns}dependentAssembly", f"{ns}assemblyIdentity"]
              and ident is not None and ident.attrib == {
                  "type": "win32", "name": "Microsoft.Windows.Common-Controls",
                  "version": "6.0.0.0", "processorArchitecture": "*",
                  "publicKeyToken": "6595b64144ccf1df", "language": "*"})
        detail = ET.tostring(root, encoding="unicode")
    except ET.ParseError as e:
        ok, detail = False, str(e)
    check(ok, "manifest: asm.v1, version 1.0, only the Common-Controls 6.0.0.0 dependency", detail)

    # Installer-type marker: 16 bytes in .pkgbndl, read/write data, pointing at "MSI".
    sections = [s for s in pe.sections if s.Name.rstrip(b"\0") == b".pkgbndl"]
    if check(len(sections) == 1, "one .pkgbndl section", [s.Name for s in pe.sections]):
        s = sections[0]
        check(s.Misc_VirtualSize == 16, "marker section is 16 bytes", s.Misc_VirtualSize)
        check(s.Characteristics == 0xC0000040, "marker section is initialised data, read, write",
              f"{s.Characteristics:#x}")
        ptr, length = struct.unpack("<QQ", s.get_data()[:16])
        rva = ptr - pe.OPTIONAL_HEADER.ImageBase
        text = pe.get_data(rva, length) if length == 3 else b""
        check(length == 3 and text == b"MSI", "marker points at \"MSI\", length 3",
              f"pointer {ptr:#x}, length {length}, text {text!r}")
        # Without a 64-bit base relocation the pointer would be wrong wherever the image moves.
        relocs = {e.rva for b in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []) for e in b.entries
                  if e.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_DIR64"]}
        check(s.VirtualAddress in relocs, "marker pointer has a DIR64 base relocation")

    # Default window icon: icon 1 decoded is the build's 4,096 bytes, and the executable holds them.
    rgba = Path(rgba_path).read_bytes()
    w, h, pixels, _ = rgba_of(icons[0]) if icons[0] else (0, 0, b"", None)
    check((w, h) == (32, 32) and len(rgba) == 4096 and pixels == rgba,
          "icon 1 decoded equals the build's default window icon (4,096 bytes)",
          f"{w}x{h}, {len(pixels)} decoded vs {len(rgba)} built")
    check(rgba in Path(exe).read_bytes(), "the executable embeds the default window icon's pixels")

    print(f"{len(failures)} failed" if failures else "all PE checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
