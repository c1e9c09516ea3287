#!/usr/bin/env python3
"""Checks a screenshot: a PNG of the given size whose pixels are not all of one colour.

Usage: png_check.py FILE WIDTH HEIGHT [--lit|--dark NAME X0 Y0 X1 Y1]... [--same-as OTHER TOL FRACTION]
       (exit 0 when it holds, 1 with a line saying why)
Each --lit rectangle (pixels, X1 and Y1 excluded) must show something drawn: at least one pixel
in fifty of it brighter than the dark panels the game draws on (luma above 90). Each --dark
rectangle must show nothing drawn: no pixel of it that bright.
--same-as compares with another PNG of the same size (another back end's picture of the same
scene): at most FRACTION of the pixels may differ by more than TOL in some colour channel.
Reads 8-bit RGB or RGBA PNGs (the game's screenshots) through the build's png_pixels program
when there is one (LKV_PNG_PIXELS, else that of the build tree the picture lies in: the display
runs' pictures), otherwise with the standard library alone, which takes about two seconds for
each screenshot's rows.
"""
import os
import struct
import subprocess
import sys
import zlib


def fail(text):
    print(f"png_check: {text}")
    return 1


def main():
    path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    lit, dark = [], []
    same_as = None
    rest = sys.argv[4:]
    while rest:
        if rest[0] == "--same-as" and len(rest) >= 4:
            same_as = (rest[1], int(rest[2]), float(rest[3]))
            rest = rest[4:]
            continue
        if rest[0] not in ("--lit", "--dark") or len(rest) < 6:
            return fail(f"unknown arguments: {' '.join(rest)}")
        (lit if rest[0] == "--lit" else dark).append((rest[1], *map(int, rest[2:6])))
        rest = rest[6:]
    bright = {name: 0 for name, *_ in lit + dark}
    picture = read_png(path)
    if isinstance(picture, str):
        return fail(picture)
    width, height, bpp, lines = picture
    if (width, height) != (want_w, want_h):
        return fail(f"{path} is {width} x {height}, not {want_w} x {want_h}")
    colours = set()
    for y, line in enumerate(lines):
        if y % 30 == 0:
            for x in range(0, width, 37):
                colours.add(bytes(line[x * bpp:x * bpp + 3]))
        for name, x0, y0, x1, y1 in lit + dark:
            if y0 <= y < y1:
                for x in range(max(x0, 0), min(x1, width)):
                    r, g, b = line[x * bpp], line[x * bpp + 1], line[x * bpp + 2]
                    if 0.299 * r + 0.587 * g + 0.114 * b > 90:
                        bright[name] += 1
    if len(colours) < 2 and same_as is None:
        return fail(f"{path} is of one colour")
    for name, x0, y0, x1, y1 in lit:
        if bright[name] * 50 < (x1 - x0) * (y1 - y0):
            return fail(f"{path}: nothing is drawn in the {name} ({x0}, {y0}) - ({x1}, {y1})")
    for name, x0, y0, x1, y1 in dark:
        if bright[name] > 0:
            return fail(f"{path}: {bright[name]} pixels are drawn in the {name} ({x0}, {y0}) - ({x1}, {y1})")
    if same_as is not None:
        other_path, tolerance, fraction = same_as
        other = read_png(other_path)
        if isinstance(other, str):
            return fail(other)
        if (other[0], other[1]) != (width, height):
            return fail(f"{other_path} is {other[0]} x {other[1]}, not {width} x {height}")
        obpp, olines = other[2], other[3]
        differ, worst = 0, 0
        for y in range(height):
            a, b = lines[y], olines[y]
            for x in range(width):
                d = max(abs(a[x * bpp + c] - b[x * obpp + c]) for c in range(3))
                if d > tolerance:
                    differ += 1
                worst = max(worst, d)
        if differ > fraction * width * height:
            return fail(f"{path} and {other_path}: {differ} of {width * height} pixels differ by "
                        f"more than {tolerance} (worst {worst})")
        print(f"png_check: {path} matches {other_path}: {differ} pixels past {tolerance}, worst {worst}")
    return 0


def unfilter(kind, line, prev, bpp):
    """Undoes a PNG row's filter in place, given the row above (already undone)."""
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if kind == 1:
            line[i] = (line[i] + a) & 255
        elif kind == 2:
            line[i] = (line[i] + b) & 255
        elif kind == 3:
            line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255


def read_png(path):
    """(width, height, bytes per pixel, decoded rows) or the reason it cannot be read."""
    decoder = os.environ.get("LKV_PNG_PIXELS") or build_decoder(path)
    if decoder:
        return read_png_through(decoder, path)
    try:
        data = open(path, "rb").read()
    except OSError as e:
        return f"{path}: {e}"
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return f"{path} is not a PNG"
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header is None:
        return f"{path} has no header"
    width, height, depth, colour = header[0], header[1], header[2], header[3]
    if depth != 8 or colour not in (2, 6):
        return f"{path}: colour type {colour} depth {depth} not read here"
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    lines = []
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        unfilter(f, line, prev, bpp)
        lines.append(line)
        prev = line
    return width, height, bpp, lines


def build_decoder(path):
    """The png_pixels program of the CMake build tree holding path, or None."""
    folder = os.path.dirname(os.path.abspath(path))
    while True:
        if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
            program = os.path.join(folder, "Tools", "png_pixels", "png_pixels")
            return program if os.access(program, os.X_OK) else None
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def read_png_through(decoder, path):
    """read_png's answer from png_pixels: "WIDTH HEIGHT" and a line, then the RGBA rows."""
    try:
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                return f"{path} is not a PNG"
    except OSError as e:
        return f"{path}: {e}"
    try:
        done = subprocess.run([decoder, path], capture_output=True, check=False)
    except OSError as e:
        return f"{decoder}: {e}"
    if done.returncode != 0:
        return done.stderr.decode("utf-8", "replace").strip() or f"{path} could not be read"
    head, _, pixels = done.stdout.partition(b"\n")
    try:
        width, height = map(int, head.split())
    except ValueError:
        return f"{decoder} gave no size for {path}"
    stride = width * 4
    if width <= 0 or height <= 0 or len(pixels) != stride * height:
        return f"{decoder} gave {len(pixels)} bytes for {width} x {height} ({path})"
    return width, height, 4, [pixels[y * stride:(y + 1) * stride] for y in range(height)]


if __name__ == "__main__":
    sys.exit(main())
