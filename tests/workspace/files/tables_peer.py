#!/usr/bin/env python3
"""An independent writer and reader of the gas files and the older alarm and
measurement files, from their tables.

  Z4DefGas.BIN: 8 gas codes (u8), then 9 names of 8 characters.
  Z4GasTab.Bin: 9-byte entries, an 8-character name then the code; no head.
  Errors.Bin:   alarm blocks, each a 30-character machine name, u32 count,
                then count 12-byte entries (FILETIME, part/group, program,
                u16 alarm word).
  Messwert.Bin: measure lists, the same 34-byte head, then count records of
                278 bytes (FILETIME, part, group, 256-byte part record, u32
                sample count at 266, first sample) and 8 bytes for each
                further sample.

  tables_peer.py make FOLDER        fixtures for the reader tests
  tables_peer.py gastab FILE JSON   checks a written gas table
"""
import json
import struct
import sys

NAMES = [b'99.999Ar', b'Ar+O    ', b'Ar+O+CO2', b'Ar+CO2+O', b'Ar<9%CO2', b'Ar>9%CO2', b'Ar+He+  ', b'CO2     ', b'100%He  ']
CODES = bytes([0, 4, 5, 6, 7, 8, 12, 16])


def head(name, count):
    return name.encode().ljust(30) + struct.pack('<I', count)


def alarm_block(name, count):
    return head(name, count) + b''.join(struct.pack('<QBBH', 5000 + i, 0x21, 2, 100 + i) for i in range(count))


def measure_list(name, samples):
    out = head(name, len(samples))
    for n in samples:
        rec = bytearray(270 + 8 * max(n, 1))
        struct.pack_into('<QBB', rec, 0, 777, 3, 1)
        struct.pack_into('<I', rec, 266, n)
        out += rec
    return out


def make(out):
    files = {
        'defgas_80.bin': CODES + b''.join(NAMES),
        'defgas_79.bin': (CODES + b''.join(NAMES))[:79],
        'defgas_81.bin': CODES + b''.join(NAMES) + b' ',
        'defgas_no9ar.bin': CODES + b'Argon   ' + b''.join(NAMES[1:]),
        'gastab.bin': b''.join(n + bytes([c]) for n, c in [
            (b'ar+o    ', 4),   # the default of code 4 in other letter case: nothing new
            (b'Mix 4   ', 4),   # another name for code 4: an alias under it
            (b'Special ', 200),  # a code of no default gas: a gas of its own
            (b'Special ', 201),  # its name is taken at the top: nothing
        ]),
        'gastab_10.bin': bytes(10),
        'errors.bin': alarm_block('Cell 1', 2) + alarm_block('Nowhere', 1) + alarm_block('cell 1', 1),
        'errors_torn.bin': alarm_block('Cell 1', 2) + alarm_block('Cell 1', 5)[:60],
        'messwert.bin': measure_list('Cell 1', [0, 3]) + measure_list('Nowhere', [1]),
    }
    for name, data in files.items():
        with open('%s/%s' % (out, name), 'wb') as f:
            f.write(data)


def gastab(path, expected):
    data = open(path, 'rb').read()
    assert len(data) % 9 == 0, 'size %d' % len(data)
    entries = [[data[i:i + 8].decode('cp1252').rstrip(' '), data[i + 8]] for i in range(0, len(data), 9)]
    want = json.load(open(expected))
    if entries != want:
        print('read:    ', entries)
        print('expected:', want)
        sys.exit(1)
    print('ok', path)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        gastab(sys.argv[2], sys.argv[3])
