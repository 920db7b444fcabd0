#!/usr/bin/env python3
"""Draws the program's hand cursor (32 x 32, two colours) as a .cur file.

'#' is black, 'o' white, anything else transparent; the hotspot is the tip
of the pointing finger. Run: python3 make_hand_cursor.py hand-1311.cur
"""
import struct
import sys

ART = [
    "     ##",
    "    #oo#",
    "    #oo#",
    "    #oo#",
    "    #oo#",
    "    #oo###",
    "    #oo#oo###",
    "    #oo#oo#oo##",
    "    #oo#oo#oo#o#",
    " ## #oo#oo#oo#o#",
    "#oo##ooooooooooo#",
    "#ooo#ooooooooooo#",
    " #oooooooooooooo#",
    "  #ooooooooooooo#",
    "  #ooooooooooooo#",
    "   #oooooooooooo#",
    "   #ooooooooooo#",
    "    #oooooooooo#",
    "    #oooooooooo#",
    "     #ooooooooo#",
    "     ###########",
]
SIZE = 32
HOTSPOT = (5, 0)


def masks():
    rows = [line.ljust(SIZE)[:SIZE] for line in ART] + [" " * SIZE] * (SIZE - len(ART))
    xor_rows, and_rows = [], []
    for line in reversed(rows):  # bottom-up, as bitmaps are stored
        xor_bits = and_bits = 0
        for x, ch in enumerate(line):
            bit = 1 << (SIZE - 1 - x)
            if ch == "o":
                xor_bits |= bit
            elif ch != "#":
                and_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    return b"".join(xor_rows), b"".join(and_rows)


def cursor():
    xor_mask, and_mask = masks()
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor_mask) + len(and_mask), 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + xor_mask + and_mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOTSPOT[0], HOTSPOT[1], len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(cursor())
