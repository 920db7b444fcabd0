#!/usr/bin/env python3
"""Files to import, written from the formats' tables.

Checked data files: the data, then u32 tag, u32 data length, u32 sum of the
data bytes (little-endian):
  tag 1, 33024 bytes: bank 0 of a machine (32768) and its identification
         block (256);
  tag 1, 33284 bytes: the same, then u32 extension flag and the 256-byte
         extension block;
  tag 2, 256 bytes: one part record (name: 20 characters at byte 176);
  tag 3: u32 byte count 9n, then n gas entries (8-character name, code).
Pool files as pool_peer.py writes them (tagged, or the older bare format),
and a machine backup archive (a ZIP file).

  import_fixtures.py make FOLDER
"""
import io
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pool_peer  # noqa: E402
from pool_peer import u32, head_and, folder, machine, part, MACHINE, PART, ALARMS  # noqa: E402


def checked(tag, data):
    return data + struct.pack('<III', tag, len(data), sum(data) & 0xFFFFFFFF)


def ident(firmware):
    block = bytearray(256)
    block[183] = firmware
    return bytes(block)


def gases(entries, count=None):
    body = b''.join(name.ljust(8).encode() + bytes([code]) for name, code in entries)
    return u32(len(body) if count is None else count) + body


def make(out):
    os.makedirs(out, exist_ok=True)
    bank0 = machine('Imported 1', [(0, 0), (1, 2)], 21)
    bank0_full = machine('Imported 2', [(0, 3)], 22)
    extension = bytes(range(256))
    cell = machine('Exported', [(0, 0)], 23)
    alarm_block = pool_peer.alarms('Exported', 1, 1)
    files = {
        'machine_33024.z4b': checked(1, bank0 + ident(7)),
        'machine_33284.z4b': checked(1, bank0_full + ident(255) + u32(1) + extension),
        'part.z4b': checked(2, part('Imported part', 31)),
        'gases.z4b': checked(3, gases([('Mix 4', 4), ('Special', 200)])),
        'devices.z4b': head_and(u32(MACHINE) + machine('Pool A', [(0, 1)], 24) +
                                folder('Line', u32(MACHINE) + machine('Pool B', [], 25))),
        'parts.z4b': head_and(u32(PART) + part('Pool part', 32) + folder('Thin', u32(PART) + part('Deep', 33))),
        # As the export writes a machine: the head, the machine, its alarms.
        'exported.z4b': head_and(u32(MACHINE) + cell + u32(ALARMS) + u32(len(alarm_block)) + alarm_block),
        'Z4Pool.bin': machine('Old A', [(0, 0)], 26) + machine('Old B', [], 27),
        'PartPool.bin': b''.join(part('Old part %d' % i, 40 + i) for i in range(3)),
        # Refused.
        'bad_sum.z4b': checked(2, part('Sum', 34))[:-4] + u32(1),
        'bad_size.z4b': checked(1, bytes(1000)),
        'bad_part_size.z4b': checked(2, bytes(300)),
        'gas_count.z4b': checked(3, gases([('Mix 4', 4)], count=900)),
        'gas_empty.z4b': checked(3, gases([])),
        'mixed.z4b': head_and(u32(MACHINE) + machine('Both', [], 28) + u32(PART) + part('Both', 35)),
        'empty.z4b': b'',
        'odd_size.bin': bytes(1000),
    }
    digest = bytearray(files['devices.z4b'])
    digest[200] ^= 1
    files['bad_digest.z4b'] = bytes(digest)
    files['truncated.z4b'] = files['devices.z4b'][:-100]
    files['truncated_machine.z4b'] = files['machine_33284.z4b'][:-20]
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('0', bank0 + ident(7))
    files['backup.z4b'] = archive.getvalue()
    files['qdata.db'] = b'SQLite format 3\0' + bytes(4080)
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] != 'make':
        sys.exit(__doc__)
    make(sys.argv[2])
