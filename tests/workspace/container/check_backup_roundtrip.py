#!/usr/bin/env python3
"""Reads the archive that the workspace's "V4o backup..." wrote of the
one-bank simulated machine (workspace_backup_roundtrip) with Python's zipfile
and Info-ZIP, block by block against the simulator's memory written beside
it, and compares the memory after "V4o restore..." with the memory backed up.

  check_backup_roundtrip.py DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'app', 'backup'))
import check_backup_archive  # noqa: E402

BANK = 32768


def main():
    d = sys.argv[1]
    check_backup_archive.check(d, os.path.join(d, 'machine.z4b'))
    before = open(os.path.join(d, 'machine.image'), 'rb').read()
    after = open(os.path.join(d, 'restored.image'), 'rb').read()
    for n in range(0, BANK, 256):
        if before[n:n + 256] != after[n:n + 256]:
            check_backup_archive.fail('restored: page %d, slot %d differs' % (n // 8192, n // 256 % 32))
    extra_before = open(os.path.join(d, 'machine.extra'), 'rb').read()
    extra_after = open(os.path.join(d, 'restored.extra'), 'rb').read()
    if extra_before != extra_after:
        check_backup_archive.fail('restored: extension block differs')
    print('the restored machine equals the one backed up: %d blocks and its extension block' % (BANK // 256))


if __name__ == '__main__':
    main()
