#!/usr/bin/env python3
"""A simulated machine's memory as the 524804-byte device image.

Layout (the machine clipboard and port task form): 256-byte blocks at
((bank * 4 + page) * 32 + slot) * 256 for banks 0-15, pages 0-3, slots
0-31; slot 0 of a page is its group's directory (bit 7 of byte 96 + n: slot
n in use), slots 1-31 are part records; the identification block at 524288
(byte 118 pages - 1, byte 150 bit 1: 16 banks); a u32 at 524544 that is 1
when the extension block at 524548 was read.

The simulator's memory has one bank (groups 0-3, blocks 0x20 + slot);
machine() adds the other 15 banks, a firmware byte, a model number and the
network identity, and settings pages that carry the settings texts.

  z4image.py OUT [--banks 1|16] [--firmware N] [--model N] [--seed N]
"""
import argparse
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from z4sim import Memory  # noqa: E402

IMAGE_SIZE = 0x80204
IDENT = 0x80000
EXT_FLAG = 0x80100
EXT = 0x80104
GAS_BLOCK = bytes([0, 4, 5, 6, 7, 8, 12, 16]) + b'99.999ArAr+O    Ar+O+CO2Ar+CO2+OAr<9%CO2Ar>9%CO2Ar+He+  CO2     100%He  '


def version_text(v):
    return ('%d.%d.%d.%d' % (v // 1000 % 10, v // 100 % 10, v // 10 % 10, v % 10)).encode().ljust(10, b'\0')


def fill_group(rnd, parts, kinds=(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)):
    """A directory page and its part records, entries as the port task writes
    them: 0x80 | kind | (mode & 7) << 4."""
    d = bytearray(rnd.randrange(256) for _ in range(256))
    d[97:128] = bytes(31)
    d[159:175] = bytes(16)
    records = {}
    for n in range(1, 32):
        if n <= parts and rnd.random() < 0.8:
            p = bytearray(rnd.randrange(256) for _ in range(256))
            p[14] = rnd.choice(kinds)
            d[96 + n] = 0x80 | (p[14] & 0x0F) | ((p[15] & 7) << 4)
            records[n] = p
    return d, records


def machine(banks=1, firmware=0, model=None, parts=31, seed=1, stamp=2042,
            mac=b'\x00\x11\x22\x33\x44\x55', ip=b'\x0a\x00\x00\x07', udp=5551, extension=False):
    """A simulator Memory with its whole image in mem.image (bytearray)."""
    mem = Memory('usb', firmware, parts, seed)
    rnd = random.Random(seed * 7919)
    mem.extra_banks = {}  # (bank, group, slot) -> bytes, banks 1-15
    ident = mem.blocks[(0, 24)]
    if banks == 16:
        ident[150] |= 0x02
    if model is not None:
        ident[128] = model
    ident[253] = rnd.choice((66, 118, 119, 120, 121, 7))
    for bank in range(banks):
        for g in range(4):
            d, records = fill_group(rnd, parts)
            if bank == 0:
                mem.blocks[(g, 0x20)] = d
                for n in range(1, 32):
                    mem.blocks.pop((g, 0x20 + n), None)
                for n, p in records.items():
                    mem.blocks[(g, 0x20 + n)] = p
            else:
                mem.extra_banks[(bank, g, 0)] = d
                for n, p in records.items():
                    mem.extra_banks[(bank, g, n)] = p
    # Bank 0's pages: the common data, the settings texts, the network identity.
    p0 = mem.blocks[(0, 0x20)]
    p0[8:88] = GAS_BLOCK
    p0[88:96] = bytes(8)
    p0[129:159] = b'Sim machine %-18d' % seed
    p0[175] = 0x80
    p0[176:256] = b''.join((b'Line %d' % i).ljust(20) for i in range(1, 5))
    p1 = mem.blocks[(1, 0x20)]
    entries1 = bytes(p1[97:128])
    p1[:] = p0
    p1[97:128] = entries1
    p1[3:21] = b'Factory Sim 123456'
    p1[163:175] = b'Hall 7      '
    p1[33:63] = b'Department welding'.ljust(30)
    p1[63:93] = b'Production line 4'.ljust(30)
    p1[93:97] = struct.pack('<I', 0x7E91A3C5)
    p1[129:159] = b'Machine ID 0815'.ljust(30)
    p1[159:163] = struct.pack('<I', 0x7E92B001)
    p1[176:206] = b'creator'.ljust(30)
    p1[206:236] = b'last user'.ljust(30)
    p1[236:246] = version_text(1234)
    p1[246:256] = version_text(stamp)
    p2 = mem.blocks[(2, 0x20)]
    entries2 = bytes(p2[97:128])
    p2[:] = p0
    p2[97:128] = entries2
    p2[3:9] = mac
    p2[9:13] = ip
    p2[13:15] = struct.pack('>H', udp)
    mem.extension_read = extension
    mem.image = image_of(mem)
    return mem


def image_of(mem):
    """The image of a simulator Memory as it is now."""
    img = bytearray(IMAGE_SIZE)
    for g in range(4):
        for slot in range(32):
            blk = mem.blocks.get((g, 0x20 + slot))
            if blk is not None:
                at = (g * 32 + slot) * 256
                img[at:at + 256] = blk
    for (bank, g, slot), blk in getattr(mem, 'extra_banks', {}).items():
        at = ((bank * 4 + g) * 32 + slot) * 256
        img[at:at + 256] = blk
    img[IDENT:IDENT + 256] = mem.blocks[(0, 24)]
    if getattr(mem, 'extension_read', False):
        struct.pack_into('<I', img, EXT_FLAG, 1)
        img[EXT:EXT + 256] = mem.blocks[(8, 0x20)]
    return img


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('out')
    ap.add_argument('--banks', type=int, choices=(1, 16), default=1)
    ap.add_argument('--firmware', type=int, default=0)
    ap.add_argument('--model', type=int)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--stamp', type=int, default=2042, help='version of the last-access stamp')
    ap.add_argument('--extension', action='store_true')
    a = ap.parse_args()
    mem = machine(a.banks, a.firmware, a.model, seed=a.seed, stamp=a.stamp, extension=a.extension)
    with open(a.out, 'wb') as f:
        f.write(mem.image)


if __name__ == '__main__':
    main()
