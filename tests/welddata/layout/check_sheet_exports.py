#!/usr/bin/env python3
"""Reads the welding sheet exports with Python's own parsers: the CSV with
the csv module (each visible cell's text at its grid place), the HTML page
with html.parser (title, cell texts, the sheet's colours)."""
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
        self.title, self.in_title = "", False
        self.cells, self.in_td, self.td_attrs, self.font_attrs = [], False, {}, {}

    def handle_starttag(self, tag, attrs):
        a = {k.lower(): (v or "") for k, v in attrs}
        if tag == "title":
            self.in_title = True
        elif tag == "td":
            self.in_td, self.td_attrs, self.font_attrs = True, a, {}
            self.cells.append([a, {}, ""])
        elif tag == "font" and self.in_td:
            self.cells[-1][1] = a

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        elif tag == "td":
            self.in_td = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.in_td:
            self.cells[-1][2] += data


def main(folder):
    expected = []
    with open(f"{folder}/welddata_sheet_cells.tsv", encoding="utf-8") as f:
        for line in f:
            row, col, text = line.rstrip("\n").split("\t", 2)
            expected.append((int(row), int(col), text))
    assert len(expected) > 20, "too few cells"

    rows = list(csv.reader(io.StringIO(read_utf16(f"{folder}/welddata_sheet.csv"), newline="")))
    for row, col, text in expected:
        assert row < len(rows), f"row {row} missing"
        assert col < len(rows[row]) and rows[row][col] == text, \
            f"cell ({row}, {col}): {text!r} expected, found {rows[row][col] if col < len(rows[row]) else None!r}"

    page = Page()
    page.feed(read_utf16(f"{folder}/welddata_sheet.html"))
    assert page.title == 'Q<&"> part', f"title {page.title!r}"
    texts = [c[2].strip() for c in page.cells]
    for _, _, text in expected:
        assert text in texts, f"{text!r} not in the HTML table"
    assert 'Q<&"> part' in texts
    bg = {c[0].get("bgcolor", "") for c in page.cells}
    assert "#D4D4D4" in bg, "no editable cell colour"
    assert "#000000" in bg, "no heading colour"
    headings = [c for c in page.cells if c[0].get("bgcolor") == "#000000" and c[2].strip()]
    assert headings and all(c[1].get("color") == "#FFFFFF" for c in headings), "headings not white on black"
    changed = [c for c in page.cells if "border-color=#DCC0C0" in c[0].get("style", "")]
    assert len(changed) >= 1, "no changed cell marked"
    print(f"{len(expected)} cells checked")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
