#!/usr/bin/env python3
"""Copies a match recording with one byte of its first block's compressed bytes flipped, so that
the block no longer inflates, and optionally its header's match id changed (the recordings page
tells apart copies of one server's match by their id):
  damage_recording.py <recording> <copy> [match id]"""
import struct
import sys


def varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        if byte < 0x80:
            return value, at
        shift += 7


def skip_string(data, at):
    count, at = varint(data, at)
    return at + count


def first_block(data):
    assert data[:4] == b"LKVR", "not a recording"
    (form,) = struct.unpack_from("<I", data, 4)
    at = 4 + 4 + 4 + 4 + 8  # magic, format, game version, match id, start time
    at = skip_string(data, at)  # the server's name
    (load,) = struct.unpack_from("<I", data, at)
    at += 4 + load
    if form == 2:
        at = skip_string(data, at)  # the pack manifest id
        (packs,) = struct.unpack_from("<H", data, at)
        at += 2
        for _ in range(packs):
            at = skip_string(data, at)
    return at


def main():
    data = bytearray(open(sys.argv[1], "rb").read())
    at = first_block(data)
    raw, stored = struct.unpack_from("<II", data, at)
    assert raw != 0 and stored < raw, "the first block is not compressed"
    data[at + 8 + stored // 2] ^= 0x5A
    if len(sys.argv) > 3:
        struct.pack_into("<I", data, 12, int(sys.argv[3]))
    open(sys.argv[2], "wb").write(bytes(data))


if __name__ == "__main__":
    main()
