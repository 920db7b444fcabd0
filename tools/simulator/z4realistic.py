#!/usr/bin/env python3
"""A simulated machine that a welding engineer would recognise: parts with
names and text lines ("Fillet 4 mm", "Root pass"), every value inside the
range the sheet templates give (z4ranges.json, which a welding data test
checks against the templates), a gas and a material of the program's tables,
device texts (inventory number, factory, department, production, a machine
id of its production line), creation and access dates of the last weeks, a
few stored alarms with their times, and a few measured seams.

The program shows such a part as it is: its normalization leaves every byte
(the welding data tests check it for every part of several seeds).

  z4realistic.py --parts-out FILE [--seed N]   the part records, one a line:
                                               group slot hex
  z4realistic.py --samples-out FILE [--seed N] the measured samples, one a
                                               line: hex of 8 bytes
  z4sim.py --realistic ...                     the simulator with this machine
"""
import argparse
import json
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import z4image  # noqa: E402

with open(os.path.join(HERE, 'z4ranges.json')) as f:
    RANGES = {int(p): {int(o): tuple(r) for o, r in offsets.items()} for p, offsets in json.load(f).items()}

MATERIAL_NORMAL = 138
GAS_CODES = (0, 4, 5, 6, 7, 8, 12, 16)
GAS_NAMES = (b'99.999Ar', b'Ar+O    ', b'Ar+O+CO2', b'Ar+CO2+O', b'Ar<9%CO2', b'Ar>9%CO2', b'Ar+He+  ',
             b'CO2     ', b'100%He  ')
PROCESS_NAMES = ('I-Puls', 'MIG/MAGm', 'MAG/CO2', 'TIG-DC', 'U-Puls', 'S-Puls', 'TIG-Puls', 'TIG-AC',
                 'P-Puls', 'SCD-Puls', 'Cold Wire')
MODE_NAMES = ('Timer', 'CV')
TIG = (3, 6, 7)

# What a shop welds: (part name, material, wire diameter in tenths of a mm,
# processes that suit it, gas index into the gas table for the wire
# processes).
JOBS = (
    ('Fillet 4 mm', 'SG2', 10, (1, 2, 0), (5, 4)),
    ('Fillet 6 mm', 'SG2', 12, (1, 0), (5, 2)),
    ('Root pass', 'SG3', 10, (1, 4), (4,)),
    ('Fill pass', 'SG3', 12, (1, 5), (5, 4)),
    ('Cover pass', 'SG2', 12, (0, 5), (5,)),
    ('Tack weld', 'SG2', 10, (2, 1), (7, 5)),
    ('Butt joint 3 mm', 'SG2', 10, (1, 4), (4, 5)),
    ('Lap joint 2 mm', 'SG2', 9, (4, 1), (4,)),
    ('Corner seam', 'SG2', 10, (1,), (5,)),
    ('Flange seam 1.5 mm', 'CrNi', 10, (0, 4), (1, 2)),
    ('Stainless tube', 'CrNi', 10, (0, 5), (1,)),
    ('Vertical up', 'SG2', 10, (1,), (5,)),
    ('Overhead fillet', 'SG2', 10, (4,), (4,)),
    ('Alu bracket', 'AlMg5', 12, (0, 4), (0,)),
    ('Alu frame 4 mm', 'AlMg5', 12, (0,), (6,)),
    ('Thin sheet 1 mm', 'SG2', 9, (4, 5), (4,)),
    ('Hot pass', 'SG3', 12, (1, 2), (7,)),
    ('Stitch 30/70', 'SG2', 10, (1,), (5,)),
    ('Root TIG 2 mm', 'CrNi', 0, (3, 6), (0,)),
    ('Tube TIG 1.5 mm', 'CrNi', 0, (6, 3), (0,)),
    ('Alu TIG 3 mm', 'AlMg5', 0, (7,), (0,)),
)

FACTORIES = ('Works Northfield', 'Plant 2 Riverside', 'Main Works')
DEPARTMENTS = ('Frame welding', 'Body shop', 'Tube welding', 'Assembly')
LINES = ('Line 1', 'Line 2', 'Line 3', 'Robot cell 4')
USERS = ('M. Keller', 'J. Brandt', 'Welding lab', 'S. Novak')


def text(s, n):
    return s.encode('latin-1')[:n].ljust(n)


def pick(rnd, offset, ranges, near):
    """A value of the byte's range near `near` (its middle when outside)."""
    lo, hi = ranges[offset]
    if lo > hi:
        return None
    if not lo <= near <= hi:
        near = (lo + hi) // 2
    spread = max(1, (hi - lo) // 12)
    return max(lo, min(hi, near + rnd.randint(-spread, spread)))


def base_part(process):
    """The rules' fixed points of a part: level 1, the new layout, a
    material without curve parameters, programs 1-3 chained to End."""
    r = bytearray(256)
    r[14] = process
    for i in range(4, 14):
        r[i] = 50
    for off in range(16, 131):
        r[off] = 60
    r[12] = 1
    r[175] = 0x80            # new layout
    r[123] = 0x1C
    r[31] = 127
    r[159] = MATERIAL_NORMAL
    r[79] = 25               # gas quantity
    r[11] = 10
    r[39] = 0x08
    if process == 6:
        r[39] |= 0x10
    if process == 7:
        r[39] |= 0x80
    for p in range(1, 8):
        r[23 + p] = 125
        r[39 + p] = 8
        r[71 + p] = 50
        r[87 + p] = 125
        r[143 + p] = 60
        r[167 + p] = 125
    r[63] = r[96] = r[111] = 0
    r[112] = r[119] = 0
    r[71] = 0
    r[15] = 0
    r[64] = 10
    r[87] = 0
    r[120] = r[121] = 25
    r[126] = r[160] = r[124] = r[103] = 50
    r[127] = 10
    return r


# Bytes the rules or the texts own: never drawn from a range. The wire
# processes keep gas and material names at 128-143, the TIG processes the
# material at 0-7 and the gas at 112-119.
OWNED = {11, 12, 14, 15, 31, 39, 63, 96, 111, 123, 159, 167, 175} | set(range(40, 47)) \
    | set(range(164, 167)) | set(range(176, 256))
OWNED_WIRE = OWNED | {0, 1, 64, 71, 87, 112, 119} | set(range(128, 144))
OWNED_TIG = OWNED | set(range(0, 8)) | set(range(112, 120))


def part(rnd, job, process, group, slot):
    name, material, diameter, _, gases = job
    r = base_part(process)
    ranges = RANGES[process]
    owned = OWNED_TIG if process in TIG else OWNED_WIRE
    for offset in sorted(ranges):
        if offset in owned:
            continue
        v = pick(rnd, offset, ranges, r[offset])
        if v is not None:
            r[offset] = v
    r[11] = diameter if process not in TIG else 0
    # Programs 1-3: P1 -> P2 -> P3 -> End.
    r[167] = 0x07
    r[40], r[41], r[42] = 2, 3, 8
    if process in TIG:
        r[0:8] = text(material, 8)
        gas_name = GAS_NAMES[0]
        r[112:120] = gas_name
    else:
        r[136:144] = text(material, 8)
        g = rnd.choice(gases)
        r[0] = GAS_CODES[g]
        r[166] = g
        gas_name = GAS_NAMES[g]
        r[128:136] = gas_name
    r[176:196] = text(name, 20)
    r[196:216] = text('%-9s %-10s' % (PROCESS_NAMES[process], MODE_NAMES[r[15]]), 20)
    if diameter:
        r[216:236] = text('%-9s %.1f mm' % (material, diameter / 10.0), 20)
    else:
        r[216:236] = text(material, 20)
    r[236:256] = text('%-9s G %02d  T %02d' % (gas_name.decode().strip(), group, slot), 20)
    return r


def parts(seed):
    """(group, slot, record) of the machine: a few parts per group."""
    rnd = random.Random(seed)
    out = []
    for g in range(4):
        jobs = rnd.sample(JOBS, rnd.randint(8, 14))
        for slot, job in enumerate(jobs, 1):
            process = rnd.choice(job[3])
            out.append((g, slot, part(rnd, job, process, g, slot)))
    return out


def stamp(days_ago, hour, minute, today=(2026, 12, 14)):
    """The packed date (bits 20-31 year, 16-19 month, 11-15 day, 6-10 hour,
    0-5 minute) of a day before `today`."""
    import datetime
    d = datetime.date(*today) - datetime.timedelta(days=days_ago)
    return d.year << 20 | d.month << 16 | d.day << 11 | hour << 6 | minute


# Alarm words of the machine (one condition each) that keep no values.
ALARM_WORDS = (0x0002, 0x0004, 0x0008, 0x0010, 0x0040, 0x0100, 0x0200, 0x0400)


def memory(family, firmware, seed=1):
    """A simulator Memory (as z4image.machine() builds it) with the
    realistic machine."""
    rnd = random.Random(seed * 31 + 7)
    mem = z4image.machine(banks=1, firmware=firmware, parts=0, seed=seed)
    mem.family = family
    for key in [k for k in mem.blocks if k[1] > 0x20 and k[0] < 4]:
        del mem.blocks[key]
    by_group = {}
    for g, slot, rec in parts(seed):
        mem.blocks[(g, 0x20 + slot)] = rec
        by_group.setdefault(g, []).append((slot, rec))
    for g in range(4):
        d = mem.blocks[(g, 0x20)]
        d[97:128] = bytes(31)
        for slot, rec in by_group.get(g, []):
            d[96 + slot] = 0x80 | (rec[14] & 0x0F) | ((rec[15] & 7) << 4)
    line = rnd.choice(LINES)
    p0, p1 = mem.blocks[(0, 0x20)], mem.blocks[(1, 0x20)]
    p0[129:159] = text('Z4 %s' % rnd.choice(('400', '500', '600')) + ' inv. %05d' % rnd.randint(10000, 99999), 30)
    p0[176:256] = b''.join(text(s, 20) for s in ('Welding shop', line, 'Service 0800 4711', ''))
    factory = text(rnd.choice(FACTORIES), 30)
    p1[3:21], p1[163:175] = factory[:18], factory[18:]
    p1[33:63] = text(rnd.choice(DEPARTMENTS), 30)
    p1[63:93] = text(line, 30)
    p1[93:97] = struct.pack('<I', stamp(rnd.randint(200, 400), 9, 30))
    p1[129:159] = text('%s / %d' % (line, rnd.randint(1, 6)), 30)
    p1[159:163] = struct.pack('<I', stamp(rnd.randint(1, 20), rnd.randint(7, 16), rnd.randint(0, 59)))
    p1[176:206] = text(rnd.choice(USERS), 30)
    p1[206:236] = text(rnd.choice(USERS), 30)
    for g in (2, 3):  # the other pages carry the same common data
        pg = mem.blocks[(g, 0x20)]
        entries = bytes(pg[97:128])
        head = bytes(pg[3:15]) if g == 2 else None
        pg[:] = p0
        pg[97:128] = entries
        if head is not None:
            pg[3:15] = head
    # Stored alarms: codes (part | group << 5, program << 8, word << 16) and
    # their times in device seconds, some hours to days before its clock.
    ident = mem.blocks[(0, 24)]
    clock = struct.unpack_from('<I', ident, 184)[0]
    codes, times = bytearray(256), bytearray(256)
    stored = sorted(rnd.sample(range(3600, 9 * 86400), rnd.randint(3, 6)), reverse=True)
    for i, ago in enumerate(stored):
        g, slot, _ = rnd.choice(parts(seed))
        struct.pack_into('<I', codes, 4 * i, slot | g << 5 | rnd.randint(1, 3) << 8 | rnd.choice(ALARM_WORDS) << 16)
        struct.pack_into('<I', times, 4 * i, clock - ago)
    mem.blocks[(0, 25)] = codes
    mem.blocks[(0, 26)] = times
    buf = seams(rnd, seed)[:8 * 256].ljust(8 * 256, b'\0')
    for b in range(8, 16):
        mem.blocks[(0, b)] = bytearray(buf[(b - 8) * 256:(b - 7) * 256])
    mem.image = z4image.image_of(mem)
    return mem


def seams(rnd, seed):
    """Measured seams for the measurement buffers (blocks 8-15), 8 bytes a
    sample as the measurement diagram reads them: byte 0 the motor current
    (1/10 A), byte 1 the welding current (2 A), byte 3 the wire feed
    (1/10 m/min), byte 6 the voltage (1/5 V); byte 4 the part (bits 3-7) and
    the phase + 1 (bits 0-2: the start, the welding programs, the end as 0),
    byte 7 the group (bits 0-1) and the events release, motor and gas."""
    out = bytearray()
    for _ in range(3):
        g, slot, _ = rnd.choice(parts(seed))
        volts, amps = rnd.randint(90, 130), rnd.randint(100, 200)
        motor, wire = rnd.randint(20, 45), rnd.randint(60, 120)
        n = rnd.randint(40, 70)
        for i in range(n):
            phase = 1 if i < 4 else 0 if i >= n - 4 else 2
            events = 0x08 | 0x10 | 0x80 if phase else 0x80
            out += bytes([motor + rnd.randint(-2, 2), amps + rnd.randint(-6, 6), 0, wire + rnd.randint(-2, 2),
                          slot << 3 | phase, 0, volts + rnd.randint(-3, 3), g | events])
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--parts-out')
    ap.add_argument('--samples-out')
    ap.add_argument('--seed', type=int, default=1)
    a = ap.parse_args()
    if a.parts_out:
        with open(a.parts_out, 'w') as f:
            for g, slot, rec in parts(a.seed):
                f.write('%d %d %s\n' % (g, slot, bytes(rec).hex()))
    if a.samples_out:
        mem = memory('usb', 150, a.seed)
        with open(a.samples_out, 'w') as f:
            for b in range(8, 16):
                blk = mem.blocks[(0, b)]
                for i in range(0, 256, 8):
                    if any(blk[i:i + 8]):
                        f.write('%s\n' % bytes(blk[i:i + 8]).hex())


if __name__ == '__main__':
    main()
