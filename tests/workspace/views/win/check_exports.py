"""Reads the measurement and alarm exports of the view tests with Python's
own parsers and checks them against the fixture seam, computed here from
its definition: 40 samples, 100 ms apart; voltage byte 100 (20.0 V),
current bytes 0..39 (x 2 A); phases 0 (0-9), 1 (10-29), 2 (30-39); the
alarm event on 5-7 and gas on 20-25."""
import csv
import html.parser
import io
import subprocess
import sys

folder = sys.argv[1]


def text_of(name):
    raw = open(f"{folder}/{name}", "rb").read()
    assert raw[:2] == b"\xff\xfe", name
    return raw[2:].decode("utf-16-le")


def phase(i):
    return 0 if i < 10 else 1 if i < 30 else 2


rows = list(csv.reader(io.StringIO(text_of("measure_export.csv"), newline="")))
head = rows[0]
assert head == ["Time[s]", "Voltage[V]", "Welding current[A]", "Start", "P2", "P3",
                "Alarm", "Release", "Motor", "Wire", "Water", "Gas", ""], head
assert len(rows) == 41
for i, row in enumerate(rows[1:]):
    assert row[0] == ("0" if i == 0 else f"{i * 5 / 50:.2f}"), row
    assert row[1] == "20.0" and row[2] == str(2 * i), row
    assert row[3:6] == ["1" if phase(i) == p else "" for p in range(3)], row
    events = [5 <= i <= 7, False, False, False, False, 20 <= i <= 25]
    assert row[6:12] == ["1" if e else "" for e in events], row
    assert row[12] == ""

lines = text_of("measure_export.txt").split("\r\n")[:-1]
assert len(lines) == 44 and len({len(l) for l in lines}) == 1, {len(l) for l in lines}


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.title, self.in_title, self.rows, self.summary = "", False, [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "title":
            self.in_title = True
        if tag == "table":
            self.summary = a.get("summary")
        if tag == "tr":
            self.rows.append([])
        if tag == "td":
            self.rows[-1].append([a.get("bgcolor"), None, ""])
        if tag == "font" and self.rows and self.rows[-1]:
            self.rows[-1][-1][1] = a.get("color")

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.rows and self.rows[-1]:
            self.rows[-1][-1][2] += data


page = Cells()
page.feed(text_of("measure_export.htm"))
assert page.title == "SEAM A:1/2", page.title
assert page.summary == "Diagramm"
assert [c[2].strip() for c in page.rows[0]] == head[:-1]
assert all(c[0] == "#78A0C8" and c[1] == "#303030" for c in page.rows[0])
phase_colours = ["#0082FF", "#0096FF", "#0078F0"]
for i, r in enumerate(page.rows[1:]):
    assert r[1][1] == "#40A4FF" and r[2][1] == "#FF205A", r
    for p in range(3):
        want = phase_colours[p] if phase(i) == p else None
        assert r[3 + p][0] == want, (i, p, r[3 + p])
    assert r[6][0] == ("#FF3700" if 5 <= i <= 7 else None)

for kind, columns in (("groups", ["Time", "Group", "Part", "Prog.", "Alarm message", ""]),
                      ("seams", ["Time", "Seam", "Prog.", "Alarm message", ""])):
    rows = list(csv.reader(io.StringIO(text_of(f"measure_alarms_{kind}.csv"), newline="")))
    assert rows[0] == columns, rows[0]
    assert len(rows) == 4
    assert rows[1][-2] == "31 = WIRE FEED PROBLEM" and rows[2][-2] == "46 = unknown error", rows
    assert rows[1][-3] == "-"
    assert rows[3][0].startswith("1969/12/2") or rows[3][0].startswith("1969/12/3"), rows[3]
    table = Cells()
    table.feed(text_of(f"measure_alarms_{kind}.htm"))
    assert table.summary == "Alarm message(s)"
    assert [c[2].strip() for c in table.rows[0]] == columns[:-1]
    assert all(r[0][0] == "#F0F0F0" and len(r) == len(columns) - 1 for r in table.rows[1:])
    lines = text_of(f"measure_alarms_{kind}.txt").split("\r\n")[:-1]
    assert len(lines) == 7 and len({len(l) for l in lines}) == 1

size = subprocess.run(["identify", "-format", "%m %w %h", f"{folder}/measure_export.bmp"], check=True,
                      capture_output=True, text=True).stdout.split()
assert size[0].startswith("BMP") and int(size[1]) >= 1024 and int(size[2]) >= 768, size
# (Wine's GDI+ writes JPEG at a quality of its own, about 75, whatever it is
# handed: the quality 90 handed to the encoder is checked by the test.)
for name, kind in (("measure_export.jpg", "JPEG"), ("measure_export.png", "PNG")):
    size = subprocess.run(["identify", "-format", "%m %w %h", f"{folder}/{name}"], check=True,
                          capture_output=True, text=True).stdout.split()
    assert size[0] == kind and int(size[1]) >= 1024 and int(size[2]) >= 768, (name, size)
print("exports ok")
