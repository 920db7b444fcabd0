#!/usr/bin/env python3
"""Reads the archives that "/BACKUP" and a scheduled run wrote of a one-bank
simulated machine (app_backup_sim) with Python's zipfile and Info-ZIP, and compares it block by
block with the simulator's memory written beside it.

  check_backup_archive.py SIM_DIR SIM16_DIR
"""
import os
import struct
import subprocess
import sys
import zipfile

PASSWORD = b'W.E.B.T hat nie Zx7 Format'
IMAGE_SIZE = 524804


def fail(text):
    print('FAIL:', text)
    sys.exit(1)


def main():
    d = sys.argv[1]
    for name in ('machine.Z4B', 'scheduled.z4b'):
        check(d, os.path.join(d, name))
    check_sixteen(sys.argv[2])


def check_sixteen(d):
    """The 16-bank machine: entry "1" with the whole image; the extra
    settings block was read (flag 1 at 524544)."""
    archive = os.path.join(d, 'sixteen.Z4B')
    image = open(os.path.join(d, 'sixteen.image'), 'rb').read()
    extra = open(os.path.join(d, 'sixteen.extra'), 'rb').read()
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        if [(i.filename, i.file_size) for i in infos] != [('1', IMAGE_SIZE)]:
            fail('16 banks: entries %r' % [(i.filename, i.file_size) for i in infos])
        if not infos[0].flag_bits & 1 or infos[0].compress_type != zipfile.ZIP_DEFLATED:
            fail('16 banks: entry not encrypted and deflated')
        data = z.read('1', pwd=PASSWORD)
    expected = image[:524544] + struct.pack('<I', 1) + extra
    for n in range(0, 524288, 256):
        if data[n:n + 256] != expected[n:n + 256]:
            bank, rest = divmod(n // 256, 128)
            fail('16 banks: bank %d, page %d, slot %d differs' % (bank, rest // 32, rest % 32))
    # Byte 192 of the identification block is the page last selected.
    ident, want = bytearray(data[524288:524544]), bytearray(expected[524288:524544])
    ident[192] = want[192] = 0
    if ident != want:
        fail('16 banks: identification block differs')
    if data[524544:] != expected[524544:]:
        fail('16 banks: extra settings block or its flag differs')
    out = subprocess.run(['unzip', '-P', PASSWORD.decode(), '-p', archive, '1'],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if out.returncode != 0 or out.stdout != data:
        fail('16 banks: unzip -P: code %d' % out.returncode)
    print('sixteen.Z4B matches the simulator: 2048 blocks')


def check(d, archive):
    image = open(os.path.join(d, 'machine.image'), 'rb').read()
    extra = open(os.path.join(d, 'machine.extra'), 'rb').read()
    if len(image) != IMAGE_SIZE or len(extra) != 256:
        fail('simulator files of %d and %d bytes' % (len(image), len(extra)))
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        if [i.filename for i in infos] != ['0']:
            fail('entries %r' % [i.filename for i in infos])
        info = infos[0]
        if not info.flag_bits & 1:
            fail('entry not encrypted')
        if info.compress_type != zipfile.ZIP_DEFLATED:
            fail('entry method %d' % info.compress_type)
        if info.file_size != 33024:
            fail('entry of %d bytes' % info.file_size)
        try:
            z.read('0')
            fail('entry read without the password')
        except RuntimeError:
            pass
        data = z.read('0', pwd=PASSWORD)
    expected = image[:32768] + extra
    for n in range(0, len(expected), 256):
        if data[n:n + 256] != expected[n:n + 256]:
            fail('block %d (page %d, slot %d) differs' % (n // 256, n // 8192, n // 256 % 32))
    # Info-ZIP agrees.
    out = subprocess.run(['unzip', '-P', PASSWORD.decode(), '-p', archive, '0'],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if out.returncode != 0 or out.stdout != data:
        fail('unzip -P: code %d, %s' % (out.returncode, out.stderr.decode(errors='replace')))
    print('%s matches the simulator: %d blocks' % (os.path.basename(archive), len(expected) // 256))


if __name__ == '__main__':
    main()
