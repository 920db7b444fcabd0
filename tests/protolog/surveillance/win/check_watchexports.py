#!/usr/bin/env python3
"""Reads the surveillance window's exports (WatchWndTest) with Python's own
csv module and HTML parser: UTF-16 files with a byte-order mark, a header
row and one row per record; a device name holding quotes and angle
brackets arrives intact."""
import csv
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'support'))
from html_cells import HtmlCells  # noqa: E402

NAME = 'Cell "A" <1>'
HEADERS = {
    'groups': ['Time', 'Inventory number', 'Message', 'Group', 'Part', 'Prog.', 'Alarm message'],
    'seams': ['Time', 'Inventory number', 'Message', 'Seam', 'Prog.', 'Alarm message'],
}
ALARM = {'groups': ['2', '5', '', '10 = OUT OF GAS'], 'seams': ['67', '', '10 = OUT OF GAS']}


def text(path):
    raw = open(path, 'rb').read()
    assert raw[:2] == b'\xff\xfe', path
    return raw[2:].decode('utf-16-le')


def strip(cell):
    # The line's marker goes out as a blank (or as itself); single blanks
    # stand for empty cells.
    return cell.rstrip(''.join(chr(c) for c in range(1, 32))).strip(' \xa0')


def main(folder):
    for kind, header in HEADERS.items():
        rows = list(csv.reader(io.StringIO(text(os.path.join(folder, kind + '.csv')), newline='')))
        # Every field is followed by a comma: one empty field at the end.
        assert rows[0] == header + [''], rows[0]
        assert len(rows) == 5, len(rows)
        alarm = [strip(c) for c in rows[2][:-1]]
        assert alarm[1:3] == [NAME, 'Alarm condition occured'], alarm
        assert alarm[3:] == ALARM[kind], alarm
        assert strip(rows[3][2]) == ('Values recorded group 3 part 2' if kind == 'groups'
                                     else 'Values recorded group 0 part 95'), rows[3]

        parser = HtmlCells()
        parser.feed(text(os.path.join(folder, kind + '.html')))
        cells = [[strip(c) for c in row] for row in parser.rows]
        assert cells[0] == header, cells[0]
        assert len(cells) == 5, len(cells)
        assert cells[2][1] == NAME and cells[2][3:] == ALARM[kind], cells[2]
        assert 'script' not in parser.tags and parser.tags.count('table') == 1, parser.tags
    print('surveillance exports read back by csv and html.parser')


if __name__ == '__main__':
    main(sys.argv[1])
