#!/usr/bin/env python3
"""Draws the splash picture: a 24-bit BMP of 400 x 260 pixels, a dark blue
ground that lightens downwards with an orange welding arc across it."""
import math
import struct
import sys

W, H = 400, 260


def pixel(x, y):
    t = y / (H - 1)
    r, g, b = int(10 + 30 * t), int(30 + 60 * t), int(80 + 100 * t)
    # the arc: a bright band along a sine curve, fading at its edges
    centre = H * 0.55 + 40 * math.sin(x / W * math.pi * 2)
    d = abs(y - centre)
    if d < 18:
        k = 1 - d / 18
        r = int(r + (255 - r) * k)
        g = int(g + (160 - g) * k * 0.9)
        b = int(b * (1 - k))
    return r, g, b


def main(path):
    row = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up
        line = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - W * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    main(sys.argv[1])
