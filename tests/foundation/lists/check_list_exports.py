#!/usr/bin/env python3
"""Reads back what the list tests wrote under Wine, with independent parsers:
the exports with Python's csv module and html.parser, the text tables and the
clipboard text (written by a second Windows process) line by line."""
import csv
import io
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from html_cells import HtmlCells  # noqa: E402

HEADER = ["Number", "Name", "Value"]
ROWS = [
    ["10:00:00.250", 'Says "hello"', "plain"],
    ["10:00:01.000", "<b>bold</b> & more", " "],
    ["10:00:02.500", "short line "],
    ["10:00:03.000", "comma, inside", '""'],
    ["10:00:04.000", "\u00c4rger \u00fcber \u00d6l", "\u00b5"],
]

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def utf16_text(path):
    data = path.read_bytes()
    check(data[:2] == b"\xff\xfe", f"{path.name}: byte-order mark")
    text = data[2:].decode("utf-16-le")
    # CR LF kept exactly: no lone LF or CR.
    check(text.count("\n") == text.count("\r\n") == text.count("\r"), f"{path.name}: CR LF line ends")
    check(text.endswith("\r\n"), f"{path.name}: ends with CR LF")
    return text


def full(row):
    return row + [""] * (len(HEADER) - len(row))


def check_csv(path, prefix):
    rows = list(csv.reader(io.StringIO(utf16_text(path), newline="")))
    lead = [""] if prefix else []
    want = [lead + HEADER + [""]] + [lead + full(r) + [""] for r in ROWS]
    check(rows == want, f"{path.name}: rows {rows!r}")


def check_html(path):
    parser = HtmlCells()
    parser.feed(utf16_text(path))
    parser.close()
    want = [HEADER] + [[c if c != " " else "\u00a0" for c in r] for r in ROWS]
    check(parser.tags.count("table") == 1, f"{path.name}: one table")
    check(parser.rows == want, f"{path.name}: cells {parser.rows!r}")


def check_table(lines, rows_expected, name):
    check(len(lines) == rows_expected + 4, f"{name}: {len(lines)} lines")
    widths = {len(l) for l in lines}
    check(len(widths) == 1, f"{name}: all lines as wide ({sorted(widths)[:5]})")
    sep = lines[0]
    check(sep.startswith("+") and sep.endswith("+") and set(sep) <= set("+-"), f"{name}: separator")
    check(lines[2] == sep and lines[-1] == sep, f"{name}: separators")
    return lines


def check_txt(path):
    text = utf16_text(path)
    lines = text.split("\r\n")[:-1]
    check_table(lines, len(ROWS), path.name)
    cells = [[c.rstrip() for c in l.split("|")[1:-1]] for l in lines[3:-1]]
    check(cells == [[c.rstrip() for c in full(r)] for r in ROWS], f"{path.name}: cells {cells!r}")


def check_clipboard(path):
    text = path.read_bytes().decode("ascii")
    lines = text.split("\r\n")
    check(lines[-1] == "", f"{path.name}: ends with CR LF")
    lines = check_table(lines[:-1], 100000, path.name)
    for i in (0, 1, 54321, 99999):
        cols = [c.strip() for c in lines[3 + i].split("|")[1:-1]]
        check(cols == [f"Line {i}", f"name {i % 97}", str(i * 7)], f"{path.name}: line {i} {cols}")


def main():
    peer = Path(sys.argv[1])
    check_csv(peer / "list.csv", False)
    check_csv(peer / "report.csv", True)
    check_html(peer / "list.html")
    check_txt(peer / "list.txt")
    check_clipboard(peer / "clipboard.txt")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
