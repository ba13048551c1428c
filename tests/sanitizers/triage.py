#!/usr/bin/env python3
"""Reads the sanitizer report files of one run and decides which findings fail it.

Fails on: any AddressSanitizer error, any UndefinedBehaviorSanitizer report, any direct leak
and any indirect leak of memory that is not WebKit's own.

Excused: indirect leaks whose allocating frame is WebKit's allocator (WTF::fastMalloc, inside
libjavascriptcoregtk). WebKit keeps some of its internal objects only through tagged pointers,
which the leak checker cannot follow, so at exit they show as a small unreachable group with
no direct leak at its root; a minimal program that creates one web view and releases it
properly shows the same group. Our code only ever holds WebKit objects through GObject
wrappers or boxed copies: leaking one of those is a direct leak and still fails the run.

Usage: triage.py REPORT...   Exit status 0 when nothing fails.
"""
import re
import sys

WEBKIT_ALLOCATOR = "libjavascriptcoregtk-4.1.so"
LEAK_START = re.compile(r"^(Direct|Indirect) leak of ")
FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ ?(.*)$")


def leak_blocks(lines):
    block = None
    for line in lines:
        if LEAK_START.match(line):
            if block:
                yield block
            block = [line]
        elif block is not None:
            if line.strip() == "":
                yield block
                block = None
            else:
                block.append(line)
    if block:
        yield block


def allocating_frame(block):
    for line in block[1:]:
        m = FRAME.match(line)
        if m and m.group(1) == "1":
            return m.group(2)
    return ""


def triage(path):
    with open(path, errors="replace") as f:
        text = f.read()
    lines = text.splitlines()
    failing, excused = [], 0
    for i, line in enumerate(lines):
        if re.search(r"ERROR: AddressSanitizer|runtime error: ", line):
            failing.append("\n".join(lines[i:i + 60]))
    if "ERROR: LeakSanitizer" in text:
        for block in leak_blocks(lines):
            indirect = block[0].startswith("Indirect")
            if indirect and WEBKIT_ALLOCATOR in allocating_frame(block):
                excused += 1
            else:
                failing.append("\n".join(block))
    return failing, excused


def main(paths):
    total_failing = 0
    for path in paths:
        failing, excused = triage(path)
        if excused:
            print(f"{path}: {excused} indirect leak(s) of WebKit-internal memory excused")
        for finding in failing:
            print(f"---- {path} ----\n{finding}\n")
        total_failing += len(failing)
    if total_failing:
        print(f"{total_failing} sanitizer finding(s) fail the run")
    return 1 if total_failing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
