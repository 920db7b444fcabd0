#!/usr/bin/env python3
"""Reads the archives that "/BACKUP" and a scheduled run wrote of a one-bank
simulated machine (app_backup_sim) with Python's zipfile and Info-ZIP, and compares it block by
block with the simulator's memory written beside it; reads the reports of its
sheets (UTF-16 LE) with html.parser and csv and finds the machine's name and
a label for every part the simulator's page headers mark.

  check_backup_archive.py SIM_DIR SIM16_DIR [--scheduled DIR]

--scheduled: the scheduled run's archive (app_backup_sim_scheduled, whose
program has the scheduler's test clock) and that machine's memory in DIR.
"""
import csv
import html.parser
import io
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
    check(d, os.path.join(d, 'machine.Z4B'))
    if sys.argv[3:4] == ['--scheduled']:
        scheduled = sys.argv[4]
        check(scheduled, os.path.join(scheduled, 'scheduled.z4b'))
    check_reports(d)
    check_sixteen(sys.argv[2])


def utf16(path):
    raw = open(path, 'rb').read()
    if raw[:2] != b'\xff\xfe':
        fail('%s: no UTF-16 LE byte-order mark' % path)
    return raw[2:].decode('utf-16-le')


class Sheets(html.parser.HTMLParser):
    """The title, the outer tables (one per sheet) and the labels above them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title, self.labels, self.depth, self.sheets = '', [], 0, 0
        self.where = None

    def handle_starttag(self, tag, attrs):
        if tag == 'table':
            self.sheets += self.depth == 0
            self.depth += 1
        elif tag in ('title', 'font') and self.depth <= 1:
            self.where = tag
            if tag == 'font':
                self.labels.append('')

    def handle_endtag(self, tag):
        if tag == 'table':
            self.depth -= 1
        elif tag == self.where:
            self.where = None

    def handle_data(self, data):
        if self.where == 'title':
            self.title += data
        elif self.where == 'font':
            self.labels[-1] += data


def check_reports(d):
    """A label "G%dP%02d" per part slot marked in a read page's header (bit 7
    of byte 96 + n), bank 0, pages 0 .. min(ident byte 118, 3)."""
    image = open(os.path.join(d, 'sheets.image'), 'rb').read()
    name = image[129:159].decode('cp1252').rstrip(' \0')
    pages = min(image[524288 + 118], 3) + 1
    labels = ['G%dP%02d' % (g, n) for g in range(pages) for n in range(1, 32) if image[g * 8192 + 96 + n] & 0x80]
    if not labels:
        fail('reports: the simulated machine holds no parts')
    for html_name in ('sheets.HTM',):
        p = Sheets()
        p.feed(utf16(os.path.join(d, html_name)))
        p.close()
        got = [label.strip() for label in p.labels if label.strip()]
        if p.title != name or got != labels or p.sheets != 1 + len(labels):
            fail('%s: title %r, labels %r, %d sheets; want %r, %r' % (html_name, p.title, got, p.sheets,
                                                                      name, labels))
    lines = utf16(os.path.join(d, 'sheets.txt')).split('\r\n')
    got = [lines[i] for i in range(1, len(lines)) if lines[i - 1] == '' and lines[i].startswith('G')]
    if got != labels:
        fail('sheets.txt: labels %r, want %r' % (got, labels))
    rows = list(csv.reader(io.StringIO(utf16(os.path.join(d, 'sheets.Csv')), newline=''), strict=True))
    got = [row[0] for row in rows if len(row) == 1 and row[0].startswith('G')]
    if got != labels:
        fail('sheets.Csv: labels %r, want %r' % (got, labels))
    if not any(field.strip() == name for row in rows for field in row):
        fail('sheets.Csv: no field holds the machine name %r' % name)
    print('reports of %s: %d part sheets under their labels' % (name, len(labels)))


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
