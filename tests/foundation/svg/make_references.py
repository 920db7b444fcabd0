#!/usr/bin/env python3
"""Renders each drawing with rsvg-convert (librsvg) at the given zoom factors
into OUTDIR as name@scale.rgba (straight RGBA, via ImageMagick); lines of
manifest.txt: svg-path-in-the-source-tree scale width height."""
import os
import struct
import subprocess
import sys


def main():
    out = sys.argv[1]
    root = sys.argv[2]
    args = sys.argv[3:]
    # Drawings after "--icons" (the program's icons) at two scales only.
    cut = args.index('--icons') if '--icons' in args else len(args)
    jobs = [(p, ('1', '1.5', '2', '0.75')) for p in args[:cut]] + [(p, ('0.75', '2')) for p in args[cut + 1:]]
    os.makedirs(out, exist_ok=True)
    lines = []
    for path, scales in jobs:
        name = os.path.splitext(os.path.basename(path))[0]
        for scale in scales:
            png = os.path.join(out, '%s@%s.png' % (name, scale))
            subprocess.run(['rsvg-convert', '-z', scale, '-f', 'png', '-o', png, path], check=True)
            head = open(png, 'rb').read(24)
            size = struct.unpack('>II', head[16:24])
            rgba = subprocess.run(['convert', png, '-depth', '8', 'rgba:-'], check=True,
                                  stdout=subprocess.PIPE).stdout
            with open(png[:-4] + '.rgba', 'wb') as f:
                f.write(rgba)
            lines.append('%s %s %s %s' % (os.path.relpath(os.path.abspath(path), root), scale, size[0], size[1]))
    with open(os.path.join(out, 'manifest.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
