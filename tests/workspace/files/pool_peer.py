#!/usr/bin/env python3
"""An independent reader and writer of pool files, from the format's table.

Head (u32 little-endian): 0xFFFFFFFF, 0x88888881, 48, "DELETE ME ", 32 hex
digits of the MD5 of bytes 60..end at offset 22, six zero bytes, 0x88888882
at 60; then records from 64, each a u32 tag and its body:
  0x88888881 folder begin: u32 n, n bytes of the name
  0x88888882 folder end
  0x88888883 machine: 32768 bytes (bank 0 of the machine image)
  0x88888887 machine with 16 banks: 524288 bytes
  0x88888884 measure list of the preceding machine: u32 size, the list
  0x88888885 alarm list of the preceding machine: u32 size, the block
  0x88888886 part: 256 bytes
  0x88888888 identification of the machine that follows: u32 size (516),
             the image from 0x80000 (identification block, extension flag
             and block); older files have none
The older format is a bare sequence of 32768-byte machines or 256-byte parts.

  pool_peer.py make FOLDER       writes the fixtures the reader tests read
  pool_peer.py check FILE JSON   reads FILE, checks its digest (also with
                                 md5sum) and compares its tree with JSON
"""
import hashlib
import json
import random
import struct
import subprocess
import sys

FOLDER, END, MACHINE, MEASURES, ALARMS, PART, MACHINE16 = (0x88888881, 0x88888882, 0x88888883,
                                                          0x88888884, 0x88888885, 0x88888886, 0x88888887)
IDENTITY = 0x88888888


def u32(v):
    return struct.pack('<I', v)


def head_and(body):
    rest = u32(END) + body
    digest = hashlib.md5(rest).hexdigest().encode()
    return u32(0xFFFFFFFF) + u32(FOLDER) + u32(48) + b'DELETE ME ' + digest + bytes(6) + rest


def part(name, seed):
    rnd = random.Random(seed)
    p = bytearray(rnd.randrange(256) for _ in range(256))
    p[14] = 1
    p[176:196] = name.encode().ljust(20)
    return bytes(p)


def machine(name, parts, seed):
    """Bank 0 of a machine image: group g's directory at g * 8192 with the
    name at bytes 129-158 of group 0, entries at 97 + i, part i + 1 at
    g * 8192 + (i + 1) * 256."""
    img = bytearray(32768)
    d0 = bytearray(256)
    d0[129:159] = name.encode().ljust(30)
    img[0:256] = d0
    for g, i in parts:
        rec = part('%s G%dP%d' % (name[:8], g, i + 1), seed + g * 31 + i)
        img[g * 8192 + 97 + i] = 0x80 | (rec[14] & 15) | ((rec[15] & 7) << 4)
        img[g * 8192 + (i + 1) * 256:g * 8192 + (i + 2) * 256] = rec
    return bytes(img)


def machine16(name, parts, seed):
    """A whole 16-bank image (bank b at b * 32768) laid out as machine()
    lays out bank 0; parts are (bank, group, index)."""
    img = bytearray(0x80000)
    img[129:159] = name.encode().ljust(30)
    for b, g, i in parts:
        rec = part('%s B%dG%dP%d' % (name[:7], b, g, i + 1), seed + (4 * b + g) * 31 + i)
        base = b * 32768 + g * 8192
        img[base + 97 + i] = 0x80 | (rec[14] & 15) | ((rec[15] & 7) << 4)
        img[base + (i + 1) * 256:base + (i + 2) * 256] = rec
    return bytes(img)


def folder(name, body):
    n = name.encode('cp1252')
    return u32(FOLDER) + u32(len(n)) + n + body + u32(END)


def alarms(name, count, entries):
    return name.encode().ljust(30) + u32(count) + b''.join(struct.pack('<QBBH', 1000 + i, i, 1, 7) for i in range(entries))


def make(out):
    m1 = machine('Cell 1', [(0, 0), (0, 4), (2, 30)], 11)
    m2 = machine('Cell 2', [(1, 1)], 12)
    good_alarms = alarms('Cell 1', 2, 2)
    files = {
        'nested.bin': head_and(u32(MACHINE) + m1 + u32(ALARMS) + u32(len(good_alarms)) + good_alarms +
                               folder('Hall 7', folder('Line B', u32(MACHINE) + m2)) +
                               folder('Empty', b'')),
        'parts_nested.bin': head_and(u32(PART) + part('Root pass', 1) +
                                     folder('Steel', u32(PART) + part('Fill', 2) + folder('Thin', u32(PART) + part('Cap', 3)))),
        'old_parts_1024.bin': b''.join(part('Old %d' % i, i) for i in range(4)),
        'old_parts_1000.bin': b''.join(part('Old %d' % i, i) for i in range(4))[:1000],
        'old_devices.bin': m1 + m2,
        'stray_end.bin': head_and(u32(PART) + part('A', 1) + u32(END) + u32(PART) + part('B', 2)),
        'bad_alarms.bin': head_and(u32(MACHINE) + m1 + u32(ALARMS) + u32(46) + alarms('Cell 1', 2, 1)),
        'huge_name.bin': head_and(u32(FOLDER) + u32(0x7FFFFFF0) + b'abc'),
        'unknown_tag.bin': head_and(u32(PART) + part('A', 1) + u32(0x88888899)),
        'no_head.bin': u32(0xFFFFFFFF) + u32(PART) + part('Headless', 5),
        'sixteen.bin': head_and(u32(MACHINE16) + machine16('Cell 16', [(0, 0, 0), (3, 1, 4), (15, 3, 30)], 13) +
                                u32(MACHINE) + m2),
    }
    flipped = bytearray(files['nested.bin'])
    flipped[5000] ^= 1
    files['flipped.bin'] = bytes(flipped)
    for name, data in files.items():
        with open('%s/%s' % (out, name), 'wb') as f:
            f.write(data)


def parse(data):
    """The tree of a tagged file as nested lists of dicts."""
    assert struct.unpack_from('<III', data, 0) == (0xFFFFFFFF, FOLDER, 48), 'head'
    assert data[12:22] == b'DELETE ME ', 'head name'
    assert data[54:60] == bytes(6), 'zero field'
    assert struct.unpack_from('<I', data, 60)[0] == END, 'head end'
    digest = data[22:54].decode()
    assert digest == hashlib.md5(data[60:]).hexdigest(), 'digest'
    tool = subprocess.run(['md5sum'], input=data[60:], capture_output=True, check=True).stdout.split()[0].decode()
    assert digest == tool, 'md5sum'
    at = 64
    stack = [[]]
    last = None
    identity = None
    while at + 4 <= len(data):
        tag, = struct.unpack_from('<I', data, at)
        at += 4
        assert identity is None or tag in (MACHINE, MACHINE16), 'identification without its machine'
        if tag == IDENTITY:
            n, = struct.unpack_from('<I', data, at)
            assert n == 516, 'identification size'
            tail = data[at + 4:at + 4 + n]
            assert len(tail) == n, 'short identification'
            at += 4 + n
            extension, = struct.unpack_from('<I', tail, 256)
            identity = {'firmware': tail[183], 'model': tail[128], 'extension': extension}
        elif tag == FOLDER:
            n, = struct.unpack_from('<I', data, at)
            name = data[at + 4:at + 4 + n].decode('cp1252')
            at += 4 + n
            item = {'folder': name, 'items': []}
            stack[-1].append(item)
            stack.append(item['items'])
        elif tag == END:
            assert len(stack) > 1, 'folder end at the top'
            stack.pop()
        elif tag in (MACHINE, MACHINE16):
            size = 32768 if tag == MACHINE else 0x80000
            img = data[at:at + size]
            assert len(img) == size, 'short machine'
            at += size
            parts = []
            for bank in range(size // 32768):
                for g in range(4):
                    for i in range(31):
                        base = bank * 32768 + g * 8192
                        if img[base + 97 + i] & 0x80:
                            rec = img[base + (i + 1) * 256:base + (i + 2) * 256]
                            assert img[base + 97 + i] == 0x80 | (rec[14] & 15) | ((rec[15] & 7) << 4), 'entry'
                            parts.append([bank, g, i + 1, rec[176:196].decode('cp1252').rstrip(' \0')])
            last = {'machine': img[129:159].decode('cp1252').rstrip(' \0'), 'banks': size // 32768,
                    'parts': parts, 'alarms': 0, 'measures': 0}
            if identity is not None:
                last['identity'] = identity
            identity = None
            stack[-1].append(last)
        elif tag in (MEASURES, ALARMS):
            n, = struct.unpack_from('<I', data, at)
            block = data[at + 4:at + 4 + n]
            at += 4 + n
            count, = struct.unpack_from('<I', block, 30)
            assert count > 0, 'an empty list was written'
            if tag == ALARMS:
                assert n == 34 + 12 * count, 'alarm size'
            else:
                # Each record: 270 bytes, then 8 per sample (room for one at least).
                walked = 34
                for _ in range(count):
                    samples, = struct.unpack_from('<I', block, walked + 266)
                    walked += 270 + 8 * max(samples, 1)
                assert walked == n, 'measure records'
            last['alarms' if tag == ALARMS else 'measures'] = count
        elif tag == PART:
            rec = data[at:at + 256]
            at += 256
            stack[-1].append({'part': rec[176:196].decode('cp1252').rstrip(' \0')})
        else:
            raise AssertionError('unknown tag %08x' % tag)
    assert identity is None, 'identification without its machine'
    assert at == len(data), 'trailing bytes'
    assert len(stack) == 1, 'unclosed folder'
    return stack[0]


def drop_identities(items):
    for item in items:
        item.pop('identity', None)
        drop_identities(item.get('items', []))


def main():
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    elif sys.argv[1] == 'check':
        with open(sys.argv[2], 'rb') as f:
            tree = parse(f.read())
        with open(sys.argv[3]) as f:
            text = f.read()
        expected = json.loads(text)
        # A tree that names no identification checks none.
        if '"identity"' not in text:
            drop_identities(tree)
        if tree != expected:
            print('read:    ', json.dumps(tree))
            print('expected:', json.dumps(expected))
            sys.exit(1)
        print('ok', sys.argv[2])


if __name__ == '__main__':
    main()
