#!/usr/bin/env python3
"""Reads the shown sheet's exports that Ctrl+E wrote in the program's main
window (app_frame_sheet_tests) with Python's own parsers: the HTML page with
html.parser (its title the part's name, the edited cell's value in the table
and marked as changed), the CSV with the csv module (the value typed but not
yet entered at the cell's grid place). Both are UTF-16 with a byte-order
mark."""
import csv
import io
import os
import sys

# The welding sheet's own export check holds the readers of its files.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "welddata", "layout"))
from check_sheet_exports import Page, read_utf16  # noqa: E402  cells: [td attributes, font attributes, text]


def main(folder):
    with open(f"{folder}/app_frame_sheet_export.txt", encoding="utf-8") as f:
        name = f.readline().rstrip("\n")
        row, col, entered, typed = f.readline().rstrip("\n").split("\t")
    row, col = int(row), int(col)

    page = Page()
    page.feed(read_utf16(f"{folder}/app_frame_sheet_export.htm"))
    page.close()
    assert page.title.strip() == name, f"title {page.title!r}"
    texts = [c[2].strip() for c in page.cells]
    assert name in texts, "the part's name is not in the table"
    assert entered in texts, f"the entered value {entered!r} is not in the table"
    # The edited cell is tinted as changed since the part was shown; the
    # cells left as they were have the editable cells' colour.
    unchanged = "#D4D4D4"
    assert any(c[0].get("bgcolor") == unchanged for c in page.cells), "no unchanged editable cell"
    value = [c for c in page.cells if c[2].strip() == entered]
    assert value and all(c[0].get("bgcolor") not in ("", unchanged) for c in value), \
        f"{entered!r} is not tinted as changed: {[c[0] for c in value]}"

    rows = list(csv.reader(io.StringIO(read_utf16(f"{folder}/app_frame_sheet_export.csv"), newline="")))
    assert row < len(rows) and col < len(rows[row]), f"no cell ({row}, {col}) in the CSV"
    assert rows[row][col] == typed, f"cell ({row}, {col}): {typed!r} expected, found {rows[row][col]!r}"
    assert any(name in r for r in rows), "the part's name is not in the CSV"
    print(f"HTML page and CSV of {name!r} read: {entered} entered, {typed} typed")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
