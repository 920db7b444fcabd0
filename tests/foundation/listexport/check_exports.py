#!/usr/bin/env python3
"""Reads the line-list export files a test wrote with Python's own readers
(csv, html.parser) and checks every field comes back as the list held it,
plus the byte-order mark and the CR LF line ends."""
import csv
import io
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from html_cells import HtmlCells  # noqa: E402

HEADER = ["Time", 'Machine "A"', "Text <b>&amp;", "\u00DCn\u00EFc\u00F8d\u00E9 \u20AC"]
FLAT = [
    "12:00\tV4o \"Nord\"\tsays \"hi\", then; bye\t\u00C4\u00D6\u00DC \u00DF \u20AC",
    "a,b\t\t\t",
    "<script>alert(1)</script>\t&amp; raw\t\"\"\t x \x01",
    "only one",
    "\x02",
    "extra\tcols\tbeyond\tthe\theader\tfive",
    "",
    "\U0001F600 smile\t\"\t,\t\"quoted\"\x08",
    "ends with blank \t ",
]
ALL = FLAT + ["multi\r\nline\tcell with \"quote\" at end\"\tlone\nLF\tCR\ronly"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def fields(line):
    """The list's own reading: cut at TAB, a trailing mark shows as a blank."""
    out = []
    for f in line.split("\t"):
        if f and ord(f[-1]) < 32:
            f = f[:-1] + " "
        out.append(f)
    return out


def padded(line, n):
    f = fields(line)[:n]
    return f + [""] * (n - len(f))


def load(path):
    data = path.read_bytes()
    check(data[:2] == b"\xff\xfe", f"{path.name}: no UTF-16 LE byte-order mark")
    text = data[2:].decode("utf-16-le")
    check(text.endswith("\r\n"), f"{path.name}: does not end with CR LF")
    check("\r\r\n" not in text, f"{path.name}: CR CR LF")
    return text


def check_csv(path, prefix, lines):
    rows = list(csv.reader(io.StringIO(load(path), newline="")))
    check(len(rows) == len(lines) + 1, f"{path.name}: {len(rows)} records")
    n = len(HEADER)
    want = [HEADER] + [padded(l, n) for l in lines]
    for i, (row, exp) in enumerate(zip(rows, want)):
        lead = [""] if prefix else []
        check(row == lead + exp + [""], f"{path.name} record {i}: {row!r} != {lead + exp + ['']!r}")


def html_text(f):
    return "\u00a0" if f == " " else f


def check_html(path, lines):
    p = HtmlCells()
    p.feed(load(path))
    p.close()
    check(sorted(set(p.tags)) == ["font", "table", "td", "tr"], f"{path.name}: tags {set(p.tags)}")
    want = [HEADER] + [fields(l) for l in lines]
    check(len(p.rows) == len(want), f"{path.name}: {len(p.rows)} rows")
    for i, (row, exp) in enumerate(zip(p.rows, want)):
        exp = [html_text(f) for f in exp]
        check(row == exp, f"{path.name} row {i}: {row!r} != {exp!r}")


def u16len(s):
    return len(s.encode("utf-16-le")) // 2


def check_txt(path, prefix, lines):
    text = load(path)
    rows = text.split("\r\n")
    check(rows[-1] == "", f"{path.name}: text after the last line end")
    rows = rows[:-1]
    check(all(r.startswith(prefix) for r in rows), f"{path.name}: prefix missing")
    rows = [r[len(prefix):] for r in rows]
    n = len(HEADER)
    table = [HEADER] + [padded(l, n) for l in lines]
    widths = [max(u16len(r[c]) for r in table) for c in range(n)]
    sep = "+" + "".join("-" * w + "+" for w in widths)
    check(len(rows) == len(lines) + 4, f"{path.name}: {len(rows)} lines")
    check(rows[0] == sep and rows[2] == sep and rows[-1] == sep, f"{path.name}: separators")
    body = [rows[1]] + rows[3:-1]
    for i, (row, exp) in enumerate(zip(body, table)):
        cells = "|" + "".join(f + " " * (w - u16len(f)) + "|" for f, w in zip(exp, widths))
        check(row == cells, f"{path.name} row {i}: {row!r} != {cells!r}")


def main():
    d = Path(sys.argv[1])
    check_csv(d / "list.csv", "", ALL)
    check_csv(d / "list-prefix.csv", ",", ALL)
    check_csv(d / "empty.csv", "", [])
    check_html(d / "list.html", ALL)
    check_html(d / "empty.html", [])
    check_txt(d / "list.txt", "", FLAT)
    check_txt(d / "list-prefix.txt", "\t", FLAT)
    check_txt(d / "empty.txt", "", [])
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
