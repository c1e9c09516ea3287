#!/usr/bin/env python3
"""Writes what an X window shows (the whole screen without one) as a PNG, for display runs of
the game outside its tour, which takes its own pictures only in tour runs.

Usage: x_grab.py OUT.png [WINDOW-ID]
"""
import ctypes
import ctypes.util
import struct
import sys
import zlib
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int)] + [("pad", ctypes.c_char * 200)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
d = x.XOpenDisplay(None)
w = int(sys.argv[2]) if len(sys.argv) > 2 else x.XDefaultRootWindow(d)
a = XWindowAttributes()
x.XGetWindowAttributes(d, w, ctypes.byref(a))
img = x.XGetImage(d, w, 0, 0, a.width, a.height, 0xFFFFFFFF, 2)  # ZPixmap
if not img:
    sys.exit("x_grab: the window could not be read")


# The head of Xlib's XImage, up to the fields read here.
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
im = ctypes.cast(img, ctypes.POINTER(XImage)).contents
raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
rows = []
for y in range(im.height):
    line = raw[y * im.bytes_per_line: y * im.bytes_per_line + im.width * 4]
    out = bytearray(im.width * 3)
    out[0::3] = line[2::4]; out[1::3] = line[1::4]; out[2::3] = line[0::4]
    rows.append(b"\0" + bytes(out))


def chunk(t, b):
    return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", im.width, im.height, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
