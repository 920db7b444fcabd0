#!/usr/bin/env python3
"""Draws the three marks a drag cursor shows beside the arrow (16 x 16,
24-bit bitmaps): 1112 a copy (a plus), 1111 a gas or material put into a
part (a drop), 1113 a copy onto an item of the same kind (two sheets).

'#' is black, 'o' white, 'b' blue. Run: python3 make_drag_marks.py FOLDER
"""
import struct
import sys

MARKS = {
    "drag-copy-1112.bmp": [
        "################",
        "#oooooooooooooo#",
        "#oooooooooooooo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#oo##########oo#",
        "#oo##########oo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#oooooooooooooo#",
        "#oooooooooooooo#",
        "################",
    ],
    "drag-apply-1111.bmp": [
        "################",
        "#oooooooooooooo#",
        "#oooooo##oooooo#",
        "#oooooo##oooooo#",
        "#ooooo#bb#ooooo#",
        "#ooooo#bb#ooooo#",
        "#oooo#bbbb#oooo#",
        "#oooo#bbbb#oooo#",
        "#ooo#bbbbbb#ooo#",
        "#ooo#bbbbbb#ooo#",
        "#ooo#bbbbbb#ooo#",
        "#ooo#bbbbbb#ooo#",
        "#oooo#bbbb#oooo#",
        "#ooooo####ooooo#",
        "#oooooooooooooo#",
        "################",
    ],
    "drag-onto-1113.bmp": [
        "################",
        "#oooooooooooooo#",
        "#o#######oooooo#",
        "#o#ooooo#oooooo#",
        "#o#ooooo#oooooo#",
        "#o#oo########oo#",
        "#o#oo#bbbbbb#oo#",
        "#o#oo#bbbbbb#oo#",
        "#o####bbbbbb#oo#",
        "#oooo#bbbbbb#oo#",
        "#oooo#bbbbbb#oo#",
        "#oooo#bbbbbb#oo#",
        "#oooo########oo#",
        "#oooooooooooooo#",
        "#oooooooooooooo#",
        "################",
    ],
}
COLOURS = {"#": (0, 0, 0), "o": (255, 255, 255), "b": (0, 0, 192)}


def bmp(rows):
    width, height = 16, len(rows)
    stride = (width * 3 + 3) & ~3
    pixels = b""
    for line in reversed(rows):  # bottom-up
        row = b"".join(bytes(reversed(COLOURS[ch])) for ch in line.ljust(width, "o")[:width])
        pixels += row + bytes(stride - len(row))
    head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(head) + len(pixels), 0, 0, 14 + len(head)) + head + pixels


if __name__ == "__main__":
    for name, rows in MARKS.items():
        with open("%s/%s" % (sys.argv[1], name), "wb") as f:
            f.write(bmp(rows))
