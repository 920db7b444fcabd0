#!/usr/bin/env python3
"""Reads the archives of app_backup_archive_tests with Python's zipfile:
entry "1" with the whole image of a 16-bank machine, entry "0" with bank 0
and the extra settings block otherwise, and the archive written under a
changed password opens with it alone.

  check_written_archives.py FOLDER
"""
import os
import sys
import zipfile
import zlib

DEFAULT = b'W.E.B.T hat nie Zx7 Format'
CHANGED = b'Another secret 42'


def entry(path, password):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        if len(infos) != 1 or not infos[0].flag_bits & 1 or infos[0].compress_type != zipfile.ZIP_DEFLATED:
            sys.exit('FAIL: %s: %r' % (path, [(i.filename, i.flag_bits, i.compress_type) for i in infos]))
        return infos[0].filename, z.read(infos[0], pwd=password)


def main():
    d = sys.argv[1]
    one = open(os.path.join(d, 'one.image'), 'rb').read()
    sixteen = open(os.path.join(d, 'sixteen.image'), 'rb').read()
    cases = [
        ('one.z4b', DEFAULT, '0', one[:32768] + one[524548:]),
        ('sixteen.z4b', DEFAULT, '1', sixteen),
        ('changed.z4b', CHANGED, '0', one[:32768] + one[524548:]),
    ]
    for name, password, want_name, want in cases:
        got_name, data = entry(os.path.join(d, name), password)
        if got_name != want_name or data != want:
            sys.exit('FAIL: %s: entry %r of %d bytes' % (name, got_name, len(data)))
    # A wrong password is refused by the encryption header's check byte, except
    # for the 1 in 256 archives whose random header it passes: then what it
    # deciphers is no deflate stream or fails the CRC, and still gives nothing.
    try:
        entry(os.path.join(d, 'changed.z4b'), DEFAULT)
        sys.exit('FAIL: changed.z4b opens with the default password')
    except (RuntimeError, zlib.error, zipfile.BadZipFile):
        pass
    print('archives as written: ok')


if __name__ == '__main__':
    main()
