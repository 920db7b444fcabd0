#!/usr/bin/env python3
"""Reads a machine's export documents (MachineExportTest) as UTF-16 with
Python's html.parser and csv: the title, the part labels and every cell come
back as the texts they were made from.

  machine_export_peer.py OUT_DIR
"""
import csv
import io
import os
import sys
from html.parser import HTMLParser

NAME = 'Cell <3> & "Robot" \u00c4'


def fail(text):
    print('FAIL:', text)
    sys.exit(1)


def read_utf16(path):
    data = open(path, 'rb').read()
    if data[:2] != b'\xff\xfe':
        fail('%s: no UTF-16 LE byte-order mark' % path)
    return data[2:].decode('utf-16-le')


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = None
        self.fonts = []
        self.cells = []
        self.where = []

    def handle_starttag(self, tag, attrs):
        self.where.append(tag)
        if tag in ('td', 'font', 'title'):
            self.text = ''

    def handle_endtag(self, tag):
        if tag == 'title':
            self.title = self.text
        elif tag == 'font':
            self.fonts.append(self.text.strip())
        elif tag == 'td' and self.text.strip():
            self.cells.append(self.text.strip())
        if tag in ('td', 'font'):
            self.text = ''

    def handle_data(self, data):
        self.text = getattr(self, 'text', '') + data


def main():
    out = sys.argv[1]
    page = Page()
    page.feed(read_utf16(os.path.join(out, 'machine_export.htm')))
    page.close()
    if page.title != NAME:
        fail('title %r' % page.title)
    if page.fonts != ['Group 0 Part 1', 'Seam <125> & "x"']:
        fail('labels %r' % page.fonts)
    for want in ('Machine', '5 & 6', 'Current', '120 A', 'Wire', '<1.2>'):
        if want not in page.cells:
            fail('cell %r missing from %r' % (want, page.cells))
    rows = [r for r in csv.reader(io.StringIO(read_utf16(os.path.join(out, 'machine_export.csv')), newline=''))
            if r]
    expected = [['Machine', '5, 6', ''], ['Group 0 Part 1'], ['Current', '120 A', ''],
                ['Seam "125", hidden'], ['Wire', 'say "1.2"', '']]
    if rows != expected:
        fail('CSV rows %r' % rows)
    print('machine export: the HTML page and the CSV file read back')


if __name__ == '__main__':
    main()
