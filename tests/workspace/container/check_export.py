#!/usr/bin/env python3
"""Reads what the workspace window's Export wrote (ExportCommandTest.cpp)
with readers of its own, over the fixtures' pools (pool_peer.py make):

- documents: UTF-16 LE after the byte-order mark FF FE; HTML through
  html.parser (the title, one table per sheet, each part's label, tags
  balanced), text by its lines, CSV through the csv module (strict);
- ".z4b" pool files through the independent pool reader (pool_peer.parse);
- checked data files: the data, then u32 tag, u32 length and u32 byte sum;
- reports of lists (reports.json names them and what each must show): the
  title, date and time, the machine's block or none, the list's table, the
  measure list's diagram as a BMP in the "_DATA" folder the page names.

  check_export.py FOLDER
"""
import csv
import html.parser
import io
import json
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'files'))
import pool_peer  # noqa: E402

CELL1_LABELS = ['Group 0 Part 1', 'Group 0 Part 5', 'Group 2 Part 31']
CELL1_PARTS = ['Cell 1 G0P1', 'Cell 1 G0P5', 'Cell 1 G2P31']
ESCAPED = 'A<b & "c", d'
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def document(path):
    with open(path, 'rb') as f:
        raw = f.read()
    check(raw[:2] == b'\xff\xfe', '%s: no UTF-16 LE byte-order mark' % path)
    return raw[2:].decode('utf-16-le')


class Sheets(html.parser.HTMLParser):
    """The title, the tables of the sheets (SUMMARY="&nbsp;", not nested),
    the labels above them and every text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ''
        self.in_title = self.in_font = False
        self.depth = 0
        self.sheets = 0
        self.labels = []
        self.text = []
        self.starts = {}
        self.ends = {}

    def handle_starttag(self, tag, attrs):
        self.starts[tag] = self.starts.get(tag, 0) + 1
        if tag == 'title':
            self.in_title = True
        elif tag == 'font':
            self.in_font = True
            self.labels.append('')
        elif tag == 'table':
            if self.depth == 0 and dict(attrs).get('summary') == '\xa0':
                self.sheets += 1
            self.depth += 1

    def handle_endtag(self, tag):
        self.ends[tag] = self.ends.get(tag, 0) + 1
        if tag == 'title':
            self.in_title = False
        elif tag == 'font':
            self.in_font = False
        elif tag == 'table':
            self.depth -= 1

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.in_font and self.depth == 1:
            self.labels[-1] += data
        self.text.append(data)


def read_html(path):
    p = Sheets()
    p.feed(document(path))
    p.close()
    for tag in ('html', 'head', 'body', 'table', 'tr', 'td'):
        check(p.starts.get(tag, 0) == p.ends.get(tag, 0) > 0, '%s: <%s> not balanced' % (path, tag))
    p.labels = [label.strip() for label in p.labels if label.strip()]
    return p


def check_cell1(folder):
    p = read_html(os.path.join(folder, 'cell1.htm'))
    check(p.title == 'Cell 1', 'cell1.htm: title %r' % p.title)
    check(p.sheets == 1 + len(CELL1_LABELS), 'cell1.htm: %d sheets' % p.sheets)
    check(p.labels == CELL1_LABELS, 'cell1.htm: labels %r' % p.labels)
    body = ''.join(p.text)
    for name in CELL1_PARTS:
        check(name in body, 'cell1.htm: no sheet of %s' % name)

    lines = document(os.path.join(folder, 'cell1.txt')).split('\r\n')
    found = [lines[i] for i in range(1, len(lines)) if lines[i - 1] == '' and lines[i].startswith('Group ')]
    check(found == CELL1_LABELS, 'cell1.txt: labels %r' % found)
    text = '\n'.join(lines)
    for name in CELL1_PARTS:
        check(name in text, 'cell1.txt: no sheet of %s' % name)

    rows = list(csv.reader(io.StringIO(document(os.path.join(folder, 'cell1.csv')), newline=''), strict=True))
    found = [row[0] for row in rows if len(row) == 1 and row[0].startswith('Group ')]
    check(found == CELL1_LABELS, 'cell1.csv: labels %r' % found)
    fields = [field.strip() for row in rows for field in row]
    for name in CELL1_PARTS:
        check(name in fields, 'cell1.csv: no field %s' % name)


def check_escaped(folder):
    p = read_html(os.path.join(folder, 'escaped.htm'))
    check(p.title == ESCAPED, 'escaped.htm: title %r' % p.title)
    check('b' not in p.starts, 'escaped.htm: the name opened a tag')
    check(ESCAPED in ''.join(p.text[1:]), 'escaped.htm: the sheet does not show the name')
    check(ESCAPED in document(os.path.join(folder, 'escaped.txt')), 'escaped.txt: the name is not there')
    rows = list(csv.reader(io.StringIO(document(os.path.join(folder, 'escaped.csv')), newline=''), strict=True))
    check(any(field.strip() == ESCAPED for row in rows for field in row), 'escaped.csv: no field holds the name')


def canonical(items):
    """The tree with each folder's items in one order: the pool reader
    compares exactly, and the order inside a folder is the tree's sorting."""
    out = []
    for item in items:
        if 'items' in item:
            item = dict(item, items=canonical(item['items']))
        out.append(item)
    return sorted(out, key=lambda i: json.dumps(i, sort_keys=True))


def check_pools(folder):
    # The fixtures' machines come from files without their identification:
    # exported, they carry firmware byte 100 and nothing else of it.
    def machine(name, parts, alarms=0):
        return {'machine': name, 'banks': 1, 'parts': parts, 'alarms': alarms, 'measures': 0,
                'identity': {'firmware': 100, 'model': 0, 'extension': 0}}
    expected = {
        'cell1.z4b': [machine('Cell 1', [[0, 0, 1, 'Cell 1 G0P1'], [0, 0, 5, 'Cell 1 G0P5'],
                                         [0, 2, 31, 'Cell 1 G2P31']], alarms=2)],
        'hall7.z4b': [{'folder': 'Line B', 'items': [machine('Cell 2', [[0, 1, 2, 'Cell 2 G1P2']])]}],
        'steel.z4b': [{'part': 'Fill'}, {'folder': 'Thin', 'items': [{'part': 'Cap'}]}],
    }
    for name, tree in expected.items():
        with open(os.path.join(folder, name), 'rb') as f:
            try:
                read = pool_peer.parse(f.read())
            except AssertionError as e:
                check(False, '%s: %s' % (name, e))
                continue
        check(canonical(read) == canonical(tree), '%s: read %s' % (name, json.dumps(read)))


def checked_data(path, tag):
    with open(path, 'rb') as f:
        raw = f.read()
    data, trailer = raw[:-12], raw[-12:]
    got_tag, length, total = struct.unpack('<III', trailer)
    check(got_tag == tag, '%s: tag %d' % (path, got_tag))
    check(length == len(data), '%s: length %d of %d' % (path, length, len(data)))
    check(total == sum(data) & 0xFFFFFFFF, '%s: byte sum' % path)
    return data


def check_data_files(folder):
    part = checked_data(os.path.join(folder, 'rootpass.z4b'), 2)
    check(len(part) == 256 and part[176:196].decode('cp1252').rstrip(' \0') == 'Root pass',
          'rootpass.z4b: not the part Root pass')
    gases = checked_data(os.path.join(folder, 'gases.z4b'), 3)
    count, = struct.unpack_from('<I', gases, 0)
    check(count == len(gases) - 4 and count > 0 and count % 9 == 0, 'gases.z4b: byte count %d' % count)
    for at in range(4, len(gases), 9):
        name = gases[at:at + 8].rstrip(b' \0')
        check(name and all(32 <= c < 127 for c in name), 'gases.z4b: entry name %r' % name)


class Report(html.parser.HTMLParser):
    """Title, heading, the device block's bold labels and values, every
    cell's text, table summaries, pictures and the attributes of <b> tags."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = self.heading = ''
        self.where = None
        self.cells, self.summaries, self.images, self.bold, self.b_attrs = [], [], [], [], []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ('title', 'h2'):
            self.where = tag
        elif tag == 'b':
            self.b_attrs.append(attrs)
            self.where = 'b'
            self.bold.append('')
        elif tag == 'td':
            self.cell = ''
        elif tag == 'table':
            self.summaries.append(a.get('summary'))
        elif tag == 'img':
            self.images.append(a.get('src'))

    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None:
            self.cells.append(self.cell.strip())
            self.cell = None
        if tag in ('title', 'h2', 'b'):
            self.where = None

    def handle_data(self, data):
        if self.where == 'title':
            self.title += data
        elif self.where == 'h2':
            self.heading += data
        elif self.where == 'b':
            self.bold[-1] += data
        if self.cell is not None:
            self.cell += data


DATE, TIME = r'\d{4}/\d{2}/\d{2}', r'\d{2}:\d{2}'
DEVICE_LABELS = ['Factory', 'Department', 'Production', 'Machine ID', 'Created', 'Last accessed', '', 'Z4']
FACTORY = 'Plant "North", <2>'


def check_bmp(path):
    with open(path, 'rb') as f:
        raw = f.read()
    check(raw[:2] == b'BM', '%s: no BMP' % path)
    size, _, offset, header, width, height = struct.unpack_from('<IIIIii', raw, 2)
    check(size == len(raw) and offset < len(raw) and header >= 40, '%s: sizes %d/%d' % (path, size, len(raw)))
    check(width >= 1024 and abs(height) >= 768, '%s: %dx%d' % (path, width, height))


def check_report(folder, r):
    stem, title, device = r['stem'], r['title'], r['device']
    p = Report()
    p.feed(document(os.path.join(folder, stem + '.htm')))
    p.close()
    check(p.title == title and p.heading == title, '%s.htm: title %r, heading %r' % (stem, p.title, p.heading))
    check(all(not attrs for attrs in p.b_attrs), '%s.htm: a text opened a <b> tag' % stem)
    if device:
        check(p.bold[:8] == DEVICE_LABELS, '%s.htm: device labels %r' % (stem, p.bold))
        for value in (FACTORY, ESCAPED, 'M-7'):
            check(value in p.cells, '%s.htm: no cell %r' % (stem, value))
    else:
        check(not p.bold and 'Factory' not in p.cells, '%s.htm: a device block' % stem)
    if r['kind'] == 'alarms':
        check('Alarm message(s)' in p.summaries, '%s.htm: no alarm table' % stem)
    elif r['kind'] == 'measures':
        check('Diagramm' in p.summaries, '%s.htm: no values table' % stem)
        check(p.images == [stem + '_DATA/diagram.bmp'], '%s.htm: pictures %r' % (stem, p.images))
        check_bmp(os.path.join(folder, stem + '_DATA', 'diagram.bmp'))
    else:
        check(ESCAPED in p.cells, '%s.htm: no log line of %r' % (stem, ESCAPED))

    lines = document(os.path.join(folder, stem + '.txt')).split('\r\n')
    check(re.fullmatch(re.escape(title) + '\t\t' + DATE + ', ' + TIME, lines[0]) is not None,
          '%s.txt: first line %r' % (stem, lines[0]))
    check(any(line.startswith('  Factory ') and line.endswith(FACTORY) for line in lines) == device,
          '%s.txt: device block' % stem)
    check(any(line.startswith('\t+-') for line in lines), '%s.txt: no table after a tab' % stem)

    rows = list(csv.reader(io.StringIO(document(os.path.join(folder, stem + '.csv')), newline=''), strict=True))
    check(len(rows[0]) == 7 and rows[0][0] == title and rows[0][1:5] == [''] * 4
          and re.fullmatch(DATE, rows[0][5]) and re.fullmatch(TIME, rows[0][6]), '%s.csv: first row %r' % (stem, rows[0]))
    check((['', 'Factory', FACTORY] in rows) == device and (['', 'Z4', ESCAPED] in rows) == device,
          '%s.csv: device block' % stem)
    tables = [row for row in rows[1:-1] if len(row) > 3]
    check(tables and all(row[0] == '' for row in tables), '%s.csv: the table does not start in column 2' % stem)
    if r['kind'] == 'watch':
        check(any(ESCAPED in row for row in rows), '%s.csv: no log line of %r' % (stem, ESCAPED))
    check(len(rows[-1]) == 1 and rows[-1][0].startswith('frame'), '%s.csv: last row %r' % (stem, rows[-1]))


def check_reports(folder):
    with open(os.path.join(folder, 'reports.json')) as f:
        for r in json.load(f):
            check_report(folder, r)


def main():
    folder = sys.argv[1]
    for step in (check_cell1, check_escaped, check_pools, check_data_files, check_reports):
        try:
            step(folder)
        except (OSError, ValueError, csv.Error, struct.error) as e:
            failures.append('%s: %s' % (step.__name__, e))
    for failure in failures:
        print('FAIL', failure)
    if failures:
        sys.exit(1)
    print('ok', folder)


if __name__ == '__main__':
    main()
