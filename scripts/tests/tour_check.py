#!/usr/bin/env python3
"""Checks what a tour run (`lkv --autotest DIR`) left in its folder.

Usage: tour_check.py DIR [--expect NAMES] [--status N]
  NAMES   pictures the run must have taken, separated by commas ("01_boot,02_servers"), each
          DIR/NAME.png present and not of one colour
  N       the program's exit status, which must be 0, and not 0 when the log shows a failure
Checks DIR/game.log: the tour's last line "autotest: finished at stage S: F checks failed" is
there, no line carries the fail mark "<-- FAILED", no line says "autotest: stuck at stage", no
line says "UI: widget id repeated" (a widget id drawn twice in one window and frame), and F counts
the marked lines and the stuck line.
Prints each failed check, then "N checks passed, M failed"; exits 1 when M > 0.
Reads 8-bit RGB or RGBA PNGs with the standard library alone.
"""
import argparse
import os
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_check import unfilter  # noqa: E402  (beside this script)

FINISHED = re.compile(r"autotest: finished at stage (-?\d+): (\d+) checks failed")


def one_colour(path):
    """True when every pixel has the first pixel's colour; None when it cannot be read."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    if header is None or header[2] != 8 or header[3] not in (2, 6):
        return None
    width, height, bpp = header[0], header[1], 3 if header[3] == 2 else 4
    try:
        raw = zlib.decompress(b"".join(idat))
    except zlib.error:
        return None
    stride = width * bpp
    if len(raw) < height * (stride + 1):
        return None
    prev = bytearray(stride)
    first = None
    # Row by row, stopping at the first pixel that differs: a real picture stops early.
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        unfilter(f, line, prev, bpp)
        if first is None:
            first = bytes(line[:bpp])
        if line != first * width:
            return False
        prev = line
    return True


def check(folder, expect, status):
    failed = []
    passed = 0

    def result(ok, text):
        nonlocal passed
        if ok:
            passed += 1
        else:
            failed.append(text)

    if status is not None:
        result(status == 0, "the program exited with %d" % status)
    try:
        with open(os.path.join(folder, "game.log"), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError as e:
        lines = None
        result(False, "no game.log: %s" % e)
    if lines is not None:
        finals = [m for m in (FINISHED.search(l) for l in lines) if m]
        result(bool(finals), 'no line "autotest: finished at stage ..."')
        marked = [l for l in lines if "<-- FAILED" in l]
        result(not marked, "%d lines carry the fail mark, the first: %s" % (len(marked), marked[0].strip() if marked else ""))
        stuck = [l for l in lines if "autotest: stuck at stage" in l]
        result(not stuck, stuck[0].strip() if stuck else "")
        repeated = [l for l in lines if "UI: widget id repeated" in l]
        result(not repeated, "%d widget ids drawn twice in one frame, the first: %s"
               % (len(repeated), repeated[0].strip() if repeated else ""))
        if finals:
            # The stuck stage counts as a failed check of its own.
            count, shown = int(finals[-1].group(2)), len(marked) + len(stuck)
            result(count == shown, "the last line counts %d failed checks, the log shows %d" % (count, shown))
        if status is not None:
            result(status != 0 or not (marked or stuck), "the program exited with 0 after failed checks")
    for name in expect:
        path = os.path.join(folder, name + ".png")
        if not os.path.exists(path):
            result(False, "no picture %s.png" % name)
            continue
        flat = one_colour(path)
        result(flat is False, "%s.png %s" % (name, "cannot be read" if flat is None else "is of one colour"))
    # A run that ended early misses most pictures: the first few name it.
    missing = [t for t in failed if t.startswith("no picture ")]
    for text in failed:
        if text in missing[5:]:
            continue
        print("tour_check: " + text)
    if len(missing) > 5:
        print("tour_check: and %d more pictures missing" % (len(missing) - 5))
    print("%d checks passed, %d failed" % (passed, len(failed)))
    return 1 if failed else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("folder")
    p.add_argument("--expect", default="", help="picture names separated by commas")
    p.add_argument("--status", type=int, default=None, help="the program's exit status")
    a = p.parse_args()
    names = [n.strip() for n in a.expect.split(",") if n.strip()]
    return check(a.folder, names, a.status)


if __name__ == "__main__":
    sys.exit(main())
