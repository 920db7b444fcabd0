#!/usr/bin/env python3
"""Builds the PNG decoder's reference corpus in OUTDIR.

Two kinds of file, every one decoded by ImageMagick for its reference pixels:
  im-*     written by ImageMagick's own PNG coder (convert);
  craft-*  written here, to reach every colour type, bit depth, filter and
           interlace exactly (and tRNS keys), which convert will not always pick.
The reference is `convert FILE -depth 16 rgba:-` cut to the high byte of each
sample, which is what an 8-bit decode of 16-bit samples keeps. Each line of
manifest.txt: name width height colour-type bit-depth interlace.
"""
import os
import random
import struct
import subprocess
import sys
import zlib

ALLOWED = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_line(ftype, line, prior, dist):
    out = bytearray([ftype])
    for i, x in enumerate(line):
        a = line[i - dist] if i >= dist else 0
        b = prior[i] if prior else 0
        c = prior[i - dist] if prior and i >= dist else 0
        pred = (0, a, b, (a + b) >> 1, paeth(a, b, c))[ftype]
        out.append((x - pred) & 0xff)
    return out


def pack_line(samples, depth, channels):
    if depth >= 8:
        out = bytearray()
        for s in samples:
            out += struct.pack('>H', s) if depth == 16 else bytes([s])
        return out
    out = bytearray()
    acc, bits = 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return out


def craft(w, h, ct, depth, interlace, filters, rng, extra_chunks=b'', palette_size=None, pixels=None):
    ch = CHANNELS[ct]
    maxv = (1 << depth) - 1
    if ct == 3:
        palette_size = palette_size or min(256, maxv + 1)
        maxv = palette_size - 1
    if pixels is None:
        pixels = [[[rng.randint(0, maxv) for _ in range(ch)] for _ in range(w)] for _ in range(h)]
    bpp = ch * depth
    dist = (bpp + 7) // 8
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    line_no = 0
    for x0, y0, dx, dy in passes:
        pw = (w - x0 + dx - 1) // dx if w > x0 else 0
        ph = (h - y0 + dy - 1) // dy if h > y0 else 0
        if interlace and (pw == 0 or ph == 0):
            continue
        prior = None
        for y in range(ph):
            samples = []
            for x in range(pw):
                samples += pixels[y0 + y * dy][x0 + x * dx]
            line = pack_line(samples, depth, ch)
            ftype = filters[line_no % len(filters)]
            line_no += 1
            raw += filter_line(ftype, line, prior, dist)
            prior = line
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ct, 0, 0, interlace))
    if ct == 3:
        pal = bytes(rng.randint(0, 255) for _ in range(palette_size * 3))
        png += chunk(b'PLTE', pal)
    png += extra_chunks
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    png += chunk(b'IEND', b'')
    return png


def reference(path):
    data = subprocess.run(['convert', path, '-depth', '16', '-endian', 'MSB', 'rgba:-'], check=True,
                          stdout=subprocess.PIPE).stdout
    return bytes(data[i] for i in range(0, len(data), 2))  # high bytes (big-endian samples)


def ihdr(path):
    d = open(path, 'rb').read()
    w, h, depth, ct, _, _, il = struct.unpack('>IIBBBBB', d[16:29])
    return w, h, ct, depth, il


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(1234)
    names = []

    def save(name, data):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
        names.append(name)

    # Crafted: every colour type and depth, each filter alone and all mixed,
    # both interlace methods; odd sizes leave some Adam7 passes empty.
    sizes = [(13, 11), (1, 1), (3, 2), (9, 5)]
    for ct, depths in ALLOWED.items():
        for depth in depths:
            for il in (0, 1):
                for fname, filters in [('f0', [0]), ('f1', [1]), ('f2', [2]), ('f3', [3]), ('f4', [4]),
                                       ('fmix', [0, 1, 2, 3, 4, 4, 3, 2, 1])]:
                    w, h = sizes[0] if fname != 'fmix' else (17, 19)
                    save('craft-c%d-d%d-i%d-%s.png' % (ct, depth, il, fname),
                         craft(w, h, ct, depth, il, filters, rng))
                for w, h in sizes[1:]:
                    save('craft-c%d-d%d-i%d-%dx%d.png' % (ct, depth, il, w, h),
                         craft(w, h, ct, depth, il, [4, 1], rng))
    # Colour keys and palette alpha (tRNS).
    for depth in (1, 2, 4, 8, 16):
        key = (1 << depth) - 1 if depth < 8 else (200 if depth == 8 else 0x1234)
        pixels = [[[key if (x + y) % 3 == 0 else rng.randint(0, (1 << depth) - 1)] for x in range(12)]
                  for y in range(7)]
        if depth == 16:  # same high byte, different low byte: stays opaque
            pixels[0][1] = [0x12FF]
        save('craft-c0-d%d-key.png' % depth,
             craft(12, 7, 0, depth, 0, [0], rng, chunk(b'tRNS', struct.pack('>H', key)), pixels=pixels))
    for depth in (8, 16):
        key = (10, 20, 30) if depth == 8 else (0x0102, 0x0304, 0x0506)
        pixels = [[list(key) if (x * y) % 4 == 1 else [rng.randint(0, (1 << depth) - 1) for _ in range(3)]
                   for x in range(10)] for y in range(6)]
        save('craft-c2-d%d-key.png' % depth,
             craft(10, 6, 2, depth, 1, [2], rng, chunk(b'tRNS', struct.pack('>HHH', *key)), pixels=pixels))
    for depth in (1, 2, 4, 8):
        n = min(256, 1 << depth)
        save('craft-c3-d%d-alpha.png' % depth,
             craft(11, 9, 3, depth, 0, [0, 1], rng,
                   chunk(b'tRNS', bytes(rng.randint(0, 255) for _ in range(max(1, n - 1)))), palette_size=n))

    # Written by ImageMagick's own coder.
    def im(name, args):
        path = os.path.join(out, name)
        subprocess.run(['convert'] + args + [path], check=True)
        names.append(name)

    grad = ['-size', '37x23', 'gradient:black-white']
    for depth in (1, 2, 4, 8, 16):
        levels = min(256, 1 << depth)
        for il in ('None', 'PNG'):
            im('im-c0-d%d-%s.png' % (depth, il),
               grad + ['-colorspace', 'gray', '+dither', '-posterize', str(levels), '-depth', str(depth),
                       '-define', 'png:color-type=0', '-define', 'png:bit-depth=%d' % depth, '-interlace', il])
    for depth, colours in ((2, 3), (4, 15), (8, 200)):
        for il in ('None', 'PNG'):
            im('im-c3-d%d-%s.png' % (depth, il),
               ['-size', '37x23', '-seed', '7', 'plasma:fractal', '+dither', '-colors', str(colours),
                '-define', 'png:color-type=3', '-define', 'png:bit-depth=%d' % depth, '-interlace', il])
    for depth in (8, 16):
        for il in ('None', 'PNG'):
            for quality in (90, 91, 92, 93, 94, 95):  # units digit: filter type, 5 = adaptive
                im('im-c2-d%d-%s-q%d.png' % (depth, il, quality),
                   ['-size', '37x23', '-seed', '7', 'plasma:fractal', '-define', 'png:color-type=2',
                    '-define', 'png:bit-depth=%d' % depth, '-interlace', il, '-quality', str(quality)])
            im('im-c4-d%d-%s.png' % (depth, il),
               grad + ['-colorspace', 'gray', '(', '-size', '37x23', 'gradient:white-black', '-rotate', '0',
                       ')', '-alpha', 'off', '-compose', 'copyopacity', '-composite',
                       '-define', 'png:color-type=4', '-define', 'png:bit-depth=%d' % depth, '-interlace', il])
            im('im-c6-d%d-%s.png' % (depth, il),
               ['-size', '37x23', '-seed', '7', 'plasma:fractal', '(', '-size', '37x23', 'gradient:white-black',
                ')', '-alpha', 'off', '-compose', 'copyopacity', '-composite',
                '-define', 'png:color-type=6', '-define', 'png:bit-depth=%d' % depth, '-interlace', il,
                '-quality', '95'])

    lines = []
    for name in names:
        path = os.path.join(out, name)
        w, h, ct, depth, il = ihdr(path)
        if name.startswith('im-'):
            want = name[:-4].split('-')
            if want[1] != 'c%d' % ct or want[2] != 'd%d' % depth or (want[3] == 'PNG') != (il == 1):
                sys.exit('convert wrote %s as colour type %d depth %d interlace %d' % (name, ct, depth, il))
        ref = reference(path)
        if len(ref) != w * h * 4:
            sys.exit('%s: reference of %d bytes for %dx%d' % (name, len(ref), w, h))
        with open(path[:-4] + '.rgba', 'wb') as f:
            f.write(ref)
        lines.append('%s %d %d %d %d %d' % (name, w, h, ct, depth, il))
    with open(os.path.join(out, 'manifest.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
