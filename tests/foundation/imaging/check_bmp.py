#!/usr/bin/env python3
"""Reads every .bmp the Wine imaging test wrote with ImageMagick and compares
its pixels with the .rgb file written beside it; NAME.BITS.bmp must carry
that bit count in its header."""
import glob
import os
import struct
import subprocess
import sys

files = sorted(glob.glob(os.path.join(sys.argv[1], '*.bmp')))
if not files:
    sys.exit('no BMP files in %s' % sys.argv[1])
failed = 0
for path in files:
    data = open(path, 'rb').read()
    bits = struct.unpack('<H', data[28:30])[0]
    want_bits = int(path.split('.')[-2])
    ident = subprocess.run(['identify', '-format', '%w %h', path], check=True, stdout=subprocess.PIPE,
                           text=True).stdout.split()
    got = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], check=True, stdout=subprocess.PIPE).stdout
    want = open(path[:-4] + '.rgb', 'rb').read()
    ok = bits == want_bits and got == want
    print('%s: %d bits, %sx%s, %s' % (os.path.basename(path), bits, ident[0], ident[1], 'ok' if ok else 'DIFFERENT'))
    if not ok:
        failed += 1
sys.exit(1 if failed else 0)
