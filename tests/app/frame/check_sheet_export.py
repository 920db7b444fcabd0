#!/usr/bin/env python3
"""Reads the shown sheet's exports that Ctrl+E wrote in the program's main
window (app_frame_sheet_tests) with Python's own parsers: the HTML page with
html.parser (its title the part's name, the edited cell's value in the table
and marked as changed), the CSV with the csv module (the value typed but not
yet entered at the cell's grid place). Both are UTF-16 with a byte-order
mark."""
import csv
import html.parser
import io
import sys


def read_utf16(path):
    data = open(path, "rb").read()
    assert data[:2] == b"\xff\xfe", f"{path}: no UTF-16 byte-order mark"
    return data[2:].decode("utf-16-le")


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title, self.in_title, self.in_td = "", False, False
        self.cells = []  # [attributes, text]

    def handle_starttag(self, tag, attrs):
        if tag == "title":
            self.in_title = True
        elif tag == "td":
            self.in_td = True
            self.cells.append([{k.lower(): (v or "") for k, v in attrs}, ""])

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        elif tag == "td":
            self.in_td = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.in_td:
            self.cells[-1][1] += data


def main(folder):
    with open(f"{folder}/app_frame_sheet_export.txt", encoding="utf-8") as f:
        name = f.readline().rstrip("\n")
        row, col, entered, typed = f.readline().rstrip("\n").split("\t")
    row, col = int(row), int(col)

    page = Page()
    page.feed(read_utf16(f"{folder}/app_frame_sheet_export.htm"))
    page.close()
    assert page.title.strip() == name, f"title {page.title!r}"
    texts = [c[1].strip() for c in page.cells]
    assert name in texts, "the part's name is not in the table"
    assert entered in texts, f"the entered value {entered!r} is not in the table"
    # The edited cell is tinted as changed since the part was shown; the
    # cells left as they were have the editable cells' colour.
    unchanged = "#D4D4D4"
    assert any(c[0].get("bgcolor") == unchanged for c in page.cells), "no unchanged editable cell"
    value = [c for c in page.cells if c[1].strip() == entered]
    assert value and all(c[0].get("bgcolor") not in ("", unchanged) for c in value), \
        f"{entered!r} is not tinted as changed: {[c[0] for c in value]}"

    rows = list(csv.reader(io.StringIO(read_utf16(f"{folder}/app_frame_sheet_export.csv"), newline="")))
    assert row < len(rows) and col < len(rows[row]), f"no cell ({row}, {col}) in the CSV"
    assert rows[row][col] == typed, f"cell ({row}, {col}): {typed!r} expected, found {rows[row][col]!r}"
    assert any(name in r for r in rows), "the part's name is not in the CSV"
    print(f"HTML page and CSV of {name!r} read: {entered} entered, {typed} typed")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
