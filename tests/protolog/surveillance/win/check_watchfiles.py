#!/usr/bin/env python3
"""Reads the surveillance files the program wrote (WatchFilesTest's first
test) with layouts of its own: the log of 48-byte records, the extension
file of entries (record copy, 256 bytes of part data, u32 count, samples of
8 bytes) and the index of one u64 per record (all ones: no entry)."""
import os
import struct
import sys

RECORD = struct.Struct('<31sBQIBBH')
NONE = 0xFFFFFFFFFFFFFFFF
HAS_DATA, COUNTED = 0x04, 0x10


def samples(n, seed):
    return bytes((seed + i % 251 + 1) & 0xFF for i in range(n * 8))


def part(seed):
    return bytes(seed ^ i for i in range(256))


# name, flags, message, group, part, code, time low; then the entry's data
EXPECTED = [
    ('Cell 1', 0x08, 64106, 21, 1, 0, 1, None),
    ('Cell 1', 0x08 | HAS_DATA | COUNTED, 64111, 3, 2, 0, 2, (part(1), samples(3, 1))),
    ('Cell 2', 0x01, 61508, 1, 4, 2, 3, None),
    ('Cell 2', 0x01 | HAS_DATA | COUNTED, 61508, 2, 9, 0x80, 4, (part(2), samples(5, 9))),
    ('Cell 3', 0x08 | HAS_DATA | COUNTED, 64111, 0, 7, 0, 5,
     (part(1), samples(4, 20)[:16] + bytes(16))),
]


def main(folder):
    log = open(os.path.join(folder, 'Z4Watch.Bin'), 'rb').read()
    ext = open(os.path.join(folder, 'Z4WatchExt.Bin'), 'rb').read()
    ndx = open(os.path.join(folder, 'Z4WatchExt.Bin.ndx'), 'rb').read()
    assert len(log) == 48 * len(EXPECTED), len(log)
    assert len(ndx) == 8 * len(EXPECTED), len(ndx)
    pos = 0
    for i, (name, flags, message, group, part_no, code, low, data) in enumerate(EXPECTED):
        raw = log[48 * i:48 * i + 48]
        n, f, t, m, g, p, c = RECORD.unpack(raw)
        assert n.rstrip(b'\0 ') == name.encode(), (i, n)
        assert (f, m, g, p, c) == (flags, message, group, part_no, code), (i, f, m, g, p, c)
        assert t == 0x01D9000000000000 | low, (i, hex(t))
        (offset,) = struct.unpack_from('<Q', ndx, 8 * i)
        if data is None:
            assert offset == NONE, (i, offset)
            continue
        assert offset == pos, (i, offset, pos)
        assert ext[pos:pos + 48] == raw, i
        assert ext[pos + 48:pos + 304] == data[0], i
        (count,) = struct.unpack_from('<I', ext, pos + 304)
        assert count * 8 == len(data[1]), (i, count)
        assert ext[pos + 308:pos + 308 + count * 8] == data[1], i
        pos += 308 + count * 8
    assert pos == len(ext), (pos, len(ext))
    print('surveillance files: %d records, %d entry bytes as expected' % (len(EXPECTED), pos))


if __name__ == '__main__':
    main(sys.argv[1])
